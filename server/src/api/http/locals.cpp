/*
 * Keeps a request's license id in its locals and reads it back, with the configuration store as
 * fallback.
 */
#include "api/http/locals.h"

#include "config/config_store.h"

namespace norvale::api {

void SetLicenseID(Ctx& ctx, int64_t licenseId) { ctx.setLocal(kLocalLicenseID, licenseId); }

std::optional<int64_t> GetLicenseID(const Ctx& ctx) {
  if (const int64_t* v = ctx.local<int64_t>(kLocalLicenseID); v && *v != 0) return *v;
  return config::GetLicenseID();
}

}  // namespace norvale::api
