#pragma once
// A table the store keeps from the rows of another by triggers (a running ranking, counts,
// a search index), so that a read of it costs what it answers however many rows it is made
// of. Written by this server or by any other process, the rows it is made of keep it.

#include <string>
#include <vector>

#include "model/shift.h"  // StoreTrigger

namespace norvale::model {

struct KeptTable {
  std::string name;
  std::string tableSql;  // as the store holds it once created
  std::vector<StoreTrigger> triggers;
  std::string fillSql;  // fills the new, empty table from the rows it is made of
  std::string purpose;  // what keeping it does, for the log of its installation
};

// The running count of the audit log's rows by account, resource and staff member: the
// audit list's total is a sum of a few of its rows.
inline constexpr char kAuditCountsTable[] = "audit_log_counts";
const KeptTable& auditLogCounts();

// The index of the customers' names, phones and e-mails by every three characters in a row
// (SQLite's full-text search with its trigram tokenizer, over the customers' own rows): the
// rows whose text holds a given text of three characters or more, found without reading the
// others.
inline constexpr char kCustomerSearchTable[] = "customer_search";
const KeptTable& customerSearchIndex();

// The running ranking of what was sold (model/product_totals.h).
const KeptTable& productOrderTotals();

}  // namespace norvale::model
