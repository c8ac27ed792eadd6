/*
 * Turns the stored shop type into yes/no answers and screen words by exact, case-sensitive
 * comparison. Except where a caller passes a type of its own, every answer starts from shopType,
 * so a changed setting takes effect at the next call. A type that matches none of the known texts
 * is neither eatery nor retail and gets the words for other shops.
 */
#include "core/money/business_terms.h"

#include <QJsonValue>

#include "core/storage/box.h"

namespace norvale {
namespace {

bool eatery(const QString& type) { return type == QStringLiteral("cafe") || type == QStringLiteral("restaurant"); }

}  // namespace

QString BusinessTerms::shopType() {
  const QJsonValue v = DB::configs().get(QStringLiteral("shop_type"));
  // With no setting stored, isGrocery and isRetail are therefore both true.
  if (v.isUndefined() || v.isNull()) return QStringLiteral("grocery");
  // The snapshot writes texts only; any other kind of value is no known shop type.
  return v.isString() ? v.toString() : QString();
}

bool BusinessTerms::isCafe() { return shopType() == QStringLiteral("cafe"); }
bool BusinessTerms::isRestaurant() { return shopType() == QStringLiteral("restaurant"); }
bool BusinessTerms::isGrocery() { return shopType() == QStringLiteral("grocery"); }

bool BusinessTerms::isRetail() {
  const QString type = shopType();
  return type == QStringLiteral("retail") || type == QStringLiteral("grocery") || type == QStringLiteral("supermarket");
}

bool BusinessTerms::isEatery() { return eatery(shopType()); }

QString BusinessTerms::currentShopType() {
  const QString type = shopType();
  if (type == QStringLiteral("cafe")) return type;
  if (type == QStringLiteral("restaurant")) return type;
  if (type == QStringLiteral("grocery")) return type;
  // Supermarkets are folded into "retail" here, while "grocery" keeps its own name although
  // isRetail accepts all three.
  if (type == QStringLiteral("retail") || type == QStringLiteral("supermarket")) return QStringLiteral("retail");
  return QStringLiteral("default");
}

bool BusinessTerms::isEateryType(const std::optional<QString>& shopType) {
  // The fallback may use the reduced type because currentShopType passes "cafe" and "restaurant"
  // through unchanged.
  return eatery(shopType ? *shopType : currentShopType());
}

QString BusinessTerms::tableFor() { return isEateryType() ? QStringLiteral("Table") : QStringLiteral("Area"); }
QString BusinessTerms::inShopFor() { return isEateryType() ? QStringLiteral("Dine In") : QStringLiteral("In-Shop"); }
QString BusinessTerms::pickupFor() { return isEateryType() ? QStringLiteral("Takeaway") : QStringLiteral("Pickup"); }

}  // namespace norvale
