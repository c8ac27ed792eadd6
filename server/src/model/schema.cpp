#include "model/schema.h"

#include "model/config.h"
#include "model/customer.h"
#include "model/finance.h"

namespace norvale::model {

const std::vector<const db::TableSchema*>& allTables() {
  static const std::vector<const db::TableSchema*> tables{
      &db::tableOf<Config>(),
      &db::tableOf<Customer>(),
      &db::tableOf<Supplier>(),
  };
  return tables;
}

}  // namespace norvale::model
