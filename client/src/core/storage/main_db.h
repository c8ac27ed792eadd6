#pragma once
// Typed accessors over the boxes: the device's own state in "bMain" and the configuration
// snapshot in "bConfigs".

#include <QString>

namespace norvale {

class MainDB {
 public:
  // "branch_currency" of the snapshot ("AED" when absent); kept in memory until the snapshot
  // writer runs again.
  static QString currency();
  // "currency_multiplier" of the snapshot (100 when absent or not a whole number); kept in
  // memory until the snapshot writer runs again.
  static int priceMultiplier();
  // Forgets the cached currency and multiplier (the snapshot writer calls it).
  static void forgetCachedMoney();
};

}  // namespace norvale
