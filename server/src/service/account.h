#pragma once
// The account the store serves, for services that stamp or scope their records by it.

#include <cstdint>

#include "config/config_store.h"

namespace norvale::service {

// The account id of the store; 0 when none is set.
inline int64_t accountId() { return config::GetLicenseID().value_or(0); }

}  // namespace norvale::service
