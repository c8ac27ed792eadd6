#pragma once

#include <QString>

namespace norvale::test {

// The programs of this build that client tests start.
QString serverBinary();
QString demoBackofficeBinary();

}  // namespace norvale::test
