/*
 * Turns the JSON answers of the cloud into plain structs without ever reporting a decoding error.
 * The two public decoders walk down the document and call one helper per nested object, and every
 * lookup ends in `member`, which gives a null value for whatever is not there. A missing branch
 * therefore still yields a complete CloudBranch with empty fields. Callers have to check the
 * fields they cannot do without, such as the token or the device id.
 */
#include "service/cloud_records.h"

#include <limits>

#include "model/types.h"

namespace norvale::service {
namespace {

using db::Json;

// Returns a reference into `object`, or to one shared null value, so `object` must outlive the
// result. Since a null is itself accepted as `object`, lookups can be chained through levels that
// are absent.
const Json& member(const Json& object, const char* name) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(name);
  return it == object.end() ? none : *it;
}

std::string text(const Json& object, const char* name) {
  const Json& v = member(object, name);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Only a JSON true counts; the text "true" and the number 1 both read as false.
bool boolean(const Json& object, const char* name) {
  const Json& v = member(object, name);
  return v.is_boolean() && v.get<bool>();
}

double number(const Json& object, const char* name) {
  const Json& v = member(object, name);
  return v.is_number() ? v.get<double>() : 0.0;
}

// The unsigned case is tested first because is_number_integer also holds for unsigned values. One
// above the int64_t maximum, such as 9223372036854775808, would turn negative in the cast, so it
// reads as 0. A fraction or a text reads as 0 too.
int64_t integer(const Json& object, const char* name) {
  const Json& v = member(object, name);
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(u);
  }
  return v.is_number_integer() ? v.get<int64_t>() : 0;
}

// The range check stands before parseFlexibleInt so that an oversized number never reaches it. A
// value that cannot be parsed also gives 0, so callers take 0 as no id.
int64_t flexibleInteger(const Json& object, const char* name) {
  const Json& v = member(object, name);
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return 0;
  model::FlexibleInt out;
  return model::parseFlexibleInt(v, out) ? out.value : 0;
}

CloudTenant decodeTenant(const Json& j) {
  return CloudTenant{text(j, "id"), text(j, "name"), text(j, "email"), text(j, "phone")};
}

CloudBranch decodeBranch(const Json& j) {
  CloudBranch b;
  b.id = text(j, "id");
  b.name = text(j, "name");
  b.address1 = text(j, "address1");
  b.address2 = text(j, "address2");
  b.city = text(j, "city");
  b.state = text(j, "state");
  b.country = text(j, "country");
  b.zip = text(j, "zip");
  b.phone1 = text(j, "phone1");
  b.phone2 = text(j, "phone2");
  b.whatsapp = text(j, "whatsapp");
  b.email = text(j, "email");
  b.website = text(j, "website");
  b.logo = text(j, "logo");
  b.currency = text(j, "currency");
  b.language = text(j, "language");
  b.openingTime = text(j, "openingTime");
  b.closingTime = text(j, "closingTime");
  b.enableTax = boolean(j, "enableTax");
  b.taxName = text(j, "taxName");
  b.taxNumber = text(j, "taxNumber");
  b.taxNumberLabel = text(j, "taxNumberLabel");
  b.taxRate = number(j, "taxRate");
  b.taxMethod = text(j, "taxMethod");
  b.tenant = decodeTenant(member(j, "tenant"));
  return b;
}

LicenseConfigs decodeLicenseConfigs(const Json& j) {
  LicenseConfigs c;
  c.currencyMultiplier = integer(j, "currencyMultiplier");
  c.shopType = text(j, "shopType");
  c.layoutType = text(j, "layoutType");
  c.backup = boolean(j, "backup");
  c.invoicePrefix = text(j, "invoicePrefix");
  c.invoiceTitle = text(j, "invoiceTitle");
  // An empty text still sets the optional: the synchronisation then stores an empty footer,
  // whereas none leaves the stored footer alone.
  if (const Json& footer = member(j, "footerText"); footer.is_string()) c.footerText = footer.get<std::string>();
  c.showItemCode = boolean(j, "showItemCode");
  c.showPayMethod = boolean(j, "showPayMethod");
  c.showBarcode = boolean(j, "showBarcode");
  c.showCashierName = boolean(j, "showCashierName");
  c.showTerminalName = boolean(j, "showTerminalName");
  c.showTitle = boolean(j, "showTitle");
  c.showLogo = boolean(j, "showLogo");
  c.showEmail = boolean(j, "showEmail");
  c.showBottomBranding = boolean(j, "showBottomBranding");
  c.allowManualPriceChange = boolean(j, "allowManualPriceChange");
  c.allowDiscount = boolean(j, "allowDiscount");
  c.enableProdLevelDiscount = boolean(j, "enableProdLevelDiscount");
  c.enableInvoiceDiscount = boolean(j, "enableInvoiceDiscount");
  c.inventoryEnabledByDefault = boolean(j, "inventoryEnabledByDefault");
  c.allowNegativeInventory = boolean(j, "allowNegativeInventory");
  c.systemLanguage = text(j, "systemLanguage");
  c.secondaryLanguage = text(j, "secondaryLanguage");
  c.showSecLangInReceipt = boolean(j, "showSecLangInReceipt");
  c.showSecLangInReceiptItems = boolean(j, "showSecLangInReceiptItems");
  return c;
}

CloudLicense decodeLicense(const Json& j) {
  CloudLicense l;
  l.id = flexibleInteger(j, "id");
  l.deviceId = text(j, "deviceId");
  l.branchId = text(j, "branchId");
  l.branch = decodeBranch(member(j, "branch"));
  l.licenseConfigs = decodeLicenseConfigs(member(j, "licenseConfigs"));
  return l;
}

}  // namespace

// Without a `data` object both texts come out empty, and refreshDeviceSession refuses the empty
// token.
CloudDeviceTokenResponse decodeDeviceTokenResponse(const Json& answer) {
  const Json& data = member(answer, "data");
  return CloudDeviceTokenResponse{boolean(answer, "success"), text(data, "deviceToken"),
                                  text(data, "deviceTokenExpiresAt")};
}

// An answer of an unexpected shape decodes with `success` false, so the refresh treats it as
// refused.
CloudVerifyResponse decodeVerifyResponse(const Json& answer) {
  CloudVerifyResponse r;
  r.success = boolean(answer, "success");
  r.message = text(answer, "message");
  const Json& data = member(answer, "data");
  r.license = decodeLicense(member(data, "license"));
  if (const Json& staffs = member(data, "staffs"); staffs.is_array()) {
    for (const Json& s : staffs) {
      // Skipped, because an element that is no object would otherwise become a member with all
      // fields empty.
      if (!s.is_object()) continue;
      r.staffs.push_back(CloudStaff{text(s, "id"), text(s, "username"), text(s, "pin"), text(s, "role"),
                                    text(s, "status"), text(s, "branchId")});
    }
  }
  if (const Json& policies = member(data, "permissionPolicies"); policies.is_array()) {
    for (const Json& p : policies) {
      if (!p.is_object()) continue;
      r.permissionPolicies.push_back(CloudPermissionPolicy{text(p, "subjectType"), text(p, "subjectId"),
                                                           text(p, "permissionKey"), text(p, "effect")});
    }
  }
  r.deviceToken = text(data, "deviceToken");
  r.deviceTokenExpiresAt = text(data, "deviceTokenExpiresAt");
  // Any object sets the optional, even an empty one, which then reads as not enabled.
  if (const Json& backup = member(data, "backupAccess"); backup.is_object()) {
    r.backupAccess =
        CloudBackupAccess{boolean(backup, "enabled"), text(backup, "baseUrl"), text(backup, "deviceSecret")};
  }
  return r;
}

}  // namespace norvale::service
