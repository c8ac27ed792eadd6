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

// The shift's drawer movements summed by type.
struct TypeSum {
  std::string type;
  int64_t amount = 0;
};
Result<std::vector<TypeSum>> sumCashMovementsByType(db::Db db, const std::string& shiftId);

// The shift's payment rows of status `status` and one of `kinds`, summed by kind and method.
struct KindMethodSum {
  std::string kind;
  std::string method;
  int64_t amount = 0;
};
Result<std::vector<KindMethodSum>> sumShiftPayments(db::Db db, int64_t licenseId, const std::string& shiftId,
                                                    const std::string& status, const std::vector<std::string>& kinds);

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
