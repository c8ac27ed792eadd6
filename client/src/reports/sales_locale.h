// The locale the sales screen writes its dates in: US English, whatever the till's own.
#pragma once

#include <QLocale>

namespace norvale {

inline const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

}  // namespace norvale
