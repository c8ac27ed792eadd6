#pragma once
// Values a request carries from the guards to the handlers.

#include <cstdint>
#include <optional>

#include "api/http/context.h"

namespace norvale::api {

inline constexpr const char* kLocalLicenseID = "license_id";
inline constexpr const char* kLocalAuthStaff = "auth_staff";
inline constexpr const char* kLocalAuthMeta = "auth_meta";

void SetLicenseID(Ctx& ctx, int64_t licenseId);
// The request's account id when it holds a non-zero one, else the configuration
// store's (public routes never pass the sign-in guard), else none.
std::optional<int64_t> GetLicenseID(const Ctx& ctx);

}  // namespace norvale::api
