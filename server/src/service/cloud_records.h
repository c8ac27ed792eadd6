#pragma once
// The answers of the cloud back office that the synchronisation reads.
//
// Decoding is lenient, member by member: a member that is absent, null or of another
// type than expected keeps its empty value and the rest is still read. Members not
// declared here are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/orm.h"

namespace norvale::service {

// The answer of POST /pos/auth/refresh (only `data` is read).
struct CloudDeviceTokenResponse {
  bool success = false;
  std::string deviceToken;           // data.deviceToken
  std::string deviceTokenExpiresAt;  // data.deviceTokenExpiresAt
};

struct CloudTenant {
  std::string id, name, email, phone;
};

struct CloudBranch {
  std::string id, name, address1, address2, city, state, country, zip, phone1, phone2, whatsapp, email, website, logo,
      currency, language, openingTime, closingTime;
  bool enableTax = false;
  std::string taxName, taxNumber, taxNumberLabel;
  double taxRate = 0;  // percent
  std::string taxMethod;
  CloudTenant tenant;
};

struct LicenseConfigs {
  int64_t currencyMultiplier = 0;
  std::string shopType, layoutType;
  bool backup = false;
  std::string invoicePrefix, invoiceTitle;
  std::optional<std::string> footerText;  // none when absent or null
  bool showItemCode = false, showPayMethod = false, showBarcode = false, showCashierName = false,
       showTerminalName = false, showTitle = false, showLogo = false, showEmail = false, showBottomBranding = false,
       allowManualPriceChange = false, allowDiscount = false, enableProdLevelDiscount = false,
       enableInvoiceDiscount = false, inventoryEnabledByDefault = false, allowNegativeInventory = false;
  std::string systemLanguage, secondaryLanguage;
  bool showSecLangInReceipt = false, showSecLangInReceiptItems = false;
};

struct CloudLicense {
  int64_t id = 0;  // a JSON integer or a text holding one
  std::string deviceId;
  std::string branchId;
  CloudBranch branch;
  LicenseConfigs licenseConfigs;
};

struct CloudStaff {
  std::string id, username, pin, role, status, branchId;
};

struct CloudPermissionPolicy {
  std::string subjectType, subjectId, permissionKey, effect;
};

struct CloudBackupAccess {
  bool enabled = false;
  std::string baseUrl;
  std::string deviceSecret;
};

// The answer of GET /pos/:id.
struct CloudVerifyResponse {
  bool success = false;
  std::string message;
  CloudLicense license;
  std::vector<CloudStaff> staffs;
  std::vector<CloudPermissionPolicy> permissionPolicies;
  std::string deviceToken;
  std::string deviceTokenExpiresAt;
  std::optional<CloudBackupAccess> backupAccess;  // none when absent or null
};

CloudDeviceTokenResponse decodeDeviceTokenResponse(const db::Json& answer);
CloudVerifyResponse decodeVerifyResponse(const db::Json& answer);

}  // namespace norvale::service
