#pragma once
// Typed accessors over the boxes: the device's own state in "bMain" and the configuration
// snapshot in "bConfigs". A default applies only to an absent key; a key present with an empty
// text gives the empty text. Nothing here keeps state but the cached currency and multiplier.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

namespace norvale {

class MainDB {
 public:
  // --- "bConfigs", the configuration snapshot ---
  // "license_id" as an integer; none when absent or not a whole number.
  static std::optional<qint64> licenseNumber();
  // "branch_currency" ("AED" when absent); kept in memory until the snapshot writer runs again.
  static QString currency();
  // "currency_multiplier" (100 when absent or not a whole number); kept in memory until the
  // snapshot writer runs again.
  static int priceMultiplier();
  static QString shopType();                     // "shop_type", default "grocery"
  static QString layout();                       // "layout_type", default "default"
  static QString storeOpeningTime();             // "branch_opening_time", default "09:00"
  static QString storeClosingTime();             // "branch_closing_time", default "21:00"
  static std::optional<QString> storeName();     // "branch_name"
  static std::optional<QString> storeAddress();  // "branch_address1"
  static std::optional<QString> address2();      // "branch_address2"
  static std::optional<QString> storePhone();    // "branch_phone1"
  static std::optional<QString> storeEmail();    // "branch_email"
  static std::optional<QString> storeLogo();     // "branch_logo": the logo's file name
  static bool printBarcode();                    // "show_barcode" is exactly "true"
  static bool showSecondaryLangInReceipt();      // "show_sec_lang_in_receipt" is exactly "true"
  static QString systemSecondaryLanguage();      // "secondary_language", default "ar"

  // The snapshot writer: forgets the cached currency and multiplier, then stores every pair in
  // one write. Keys the snapshot lacks keep their stored values.
  static void setLicenseData(const QMap<QString, QString>& configs);
  // Forgets the cached currency and multiplier (the snapshot writer calls it).
  static void forgetCachedMoney();

  // --- "bMain", the device's own state ---
  // "currentUserId": none when absent or null.
  static std::optional<QString> currentUserId();
  // Stores the id; none stores null (signed out).
  static void setCurrentUserId(const std::optional<QString>& id);
  static std::optional<QString> currentShiftId();
  static void setCurrentShiftId(const std::optional<QString>& id);
  static std::optional<QJsonObject> currentShiftData();
  // Stores the shift's record; none deletes the key.
  static void setCurrentShiftData(const std::optional<QJsonObject>& shift);
  // The name of the signed-in staff member: "N/A" without a stored user id; none when the id is
  // not among the staff lists held in memory (AppUserDB).
  static std::optional<QString> currentUserName();
};

}  // namespace norvale
