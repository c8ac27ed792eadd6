#pragma once

#include <QString>

namespace norvale {

// The client's version text, shown in the settings hub and sent with crash reports.
QString clientVersion();

}  // namespace norvale
