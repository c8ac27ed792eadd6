#pragma once
// The shop type of the store ("shop_type" of the configuration snapshot, "grocery" when absent)
// and the words that depend on it: eateries (cafés and restaurants) say "Table", "Dine In" and
// "Takeaway", other shops "Area", "In-Shop" and "Pickup". Read from the box at every call.

#include <QString>
#include <optional>

namespace norvale {

class BusinessTerms {
 public:
  static QString shopType();
  static bool isCafe();
  static bool isRestaurant();
  static bool isGrocery();
  // "retail", "grocery" or "supermarket".
  static bool isRetail();
  // "cafe" or "restaurant".
  static bool isEatery();

  // "cafe", "restaurant", "grocery", "retail" (also for "supermarket") or "default".
  static QString currentShopType();
  // Whether the given shop type (the current one when none is given) is an eatery.
  static bool isEateryType(const std::optional<QString>& shopType = std::nullopt);

  static QString tableFor();   // "Table" / "Area"
  static QString inShopFor();  // "Dine In" / "In-Shop"
  static QString pickupFor();  // "Takeaway" / "Pickup"
};

}  // namespace norvale
