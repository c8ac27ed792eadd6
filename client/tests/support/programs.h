#pragma once

#include <QString>

namespace norvale::test {

// The programs of this build that client tests start.
QString serverBinary();
QString demoBackofficeBinary();
// Prepares a server's store before its first start (creates it, stores the cloud API key).
QString storeSeedBinary();
// Gives a started server's store the demo menu of a new shop.
QString demoMenuBinary();
// Writes a long sales history straight into a stopped server's store (the benchmarks' seeder):
// --store PATH --orders N --years Y.
QString historySeedBinary();
// The folder of the client tests' sources (golden files live below it).
QString testSourceDir();

}  // namespace norvale::test
