#pragma once
// Named statements that services run inside their transactions where loading the rows
// would be wasteful: sums and single lookups the store computes. Every value is bound.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"

namespace norvale::repository::queries {

// The stock moved on one inventory record under one reference.
Result<int64_t> sumInventoryReferenceDelta(db::Db db, const std::string& inventoryId, const std::string& reference);

// The quantity of an order line returned by refund records of status `status`.
Result<int64_t> sumRefundedQuantity(db::Db db, int64_t licenseId, const std::string& orderItemId,
                                    const std::string& status);

// The category of the account's live product: none when there is no such product; the
// inner value is empty for a product without a category.
Result<std::optional<std::optional<std::string>>> productCategory(db::Db db, int64_t licenseId,
                                                                  const std::string& productId);

}  // namespace norvale::repository::queries
