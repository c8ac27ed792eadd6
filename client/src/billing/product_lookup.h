// The product facts the sale screens look up: the price a tile shows, the barcode, the search filter.
#pragma once

#include <QString>

#include "core/records/catalogue_records.h"

namespace norvale {

// The product filter of the search field: name (any case) or metadata barcode (as typed).
bool productMatchesSearch(const POSProduct& product, const QString& search);
// The metadata "barcode" of a product as text (empty when it has none).
QString productBarcode(const POSProduct& product);
// The variant whose price a tile shows: the one marked default, else the first, else none.
double displayPrice(const POSProduct& product);

}  // namespace norvale
