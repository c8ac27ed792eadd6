// The variant dialog of the sale screen: a product's variants with their prices, one tap picks.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/records/catalogue_records.h"

namespace norvale {

// The variant dialog: none when it was closed.
QCoro::Task<std::optional<POSProductVariant>> selectVariant(POSProduct product);

}  // namespace norvale
