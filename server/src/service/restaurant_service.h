#pragma once
// The dining room's sections and tables: list, read, create, change and delete them.
// A thin layer over the table repository; the store keeps the rules (unique section
// names and table numbers per account, a capacity of at least 1, an existing section).
// A table's occupancy belongs to the order service and is never written here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/orm.h"
#include "db/store.h"
#include "model/restaurant.h"
#include "repository/table_repository.h"

namespace norvale::service {

// Table statuses. The store does not restrict the column to these.
inline constexpr char TableAvailable[] = "available";
inline constexpr char TableOccupied[] = "occupied";
inline constexpr char TableReserved[] = "reserved";
inline constexpr char TableCleaning[] = "cleaning";

// The section a create asks for. `isActive` is accepted, but a new section is stored active.
struct CreateTableSectionRequest {
  std::string name;
  std::optional<std::string> description;
  int64_t displayOrder = 0;
  bool isActive = false;
  std::optional<std::string> color;
};
const db::Shape<CreateTableSectionRequest>& describe(db::Tag<CreateTableSectionRequest>);

// A section change: an absent (or null) key leaves its field as it is.
struct UpdateTableSectionRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<int64_t> displayOrder;
  std::optional<bool> isActive;
  std::optional<std::string> color;
};
const db::Shape<UpdateTableSectionRequest>& describe(db::Tag<UpdateTableSectionRequest>);

// The table a create asks for. An empty status is "available", an empty shape
// "rectangle"; `isActive` is accepted, but a new table is stored active.
struct CreateTableRequest {
  std::string tableNumber;
  std::string name;
  std::optional<std::string> sectionId;
  int64_t capacity = 0;
  std::string status;
  bool isActive = false;
  double x = 0;
  double y = 0;
  std::string shape;
};
const db::Shape<CreateTableRequest>& describe(db::Tag<CreateTableRequest>);

// A table change: an absent (or null) key leaves its field as it is. The occupancy
// fields are not part of it.
struct UpdateTableRequest {
  std::optional<std::string> tableNumber;
  std::optional<std::string> name;
  std::optional<std::string> sectionId;
  std::optional<int64_t> capacity;
  std::optional<std::string> status;
  std::optional<bool> isActive;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::string> shape;
};
const db::Shape<UpdateTableRequest>& describe(db::Tag<UpdateTableRequest>);

// Every operation works on the account of the configuration store; every error is the
// repository's, with the store's text ("record not found", constraint texts).
class RestaurantService {
 public:
  virtual ~RestaurantService() = default;

  virtual Result<model::TableSection> CreateSection(const CreateTableSectionRequest& req) = 0;
  virtual Result<model::Table> CreateTable(const CreateTableRequest& req) = 0;
  // Detaches the section's tables and deletes it; an id that names nothing is no error.
  virtual Status DeleteSection(const std::string& sectionId) = 0;
  virtual Status DeleteTable(const std::string& tableId) = 0;
  virtual Result<model::TableSection> GetSectionByID(const std::string& sectionId) = 0;
  virtual Result<std::vector<model::TableSection>> GetSections() = 0;
  virtual Result<model::Table> GetTableByID(const std::string& tableId) = 0;
  // Every table, or only those of the section when a non-empty section id is given.
  virtual Result<std::vector<model::Table>> GetTables(const std::optional<std::string>& sectionId) = 0;
  // The section as written, with the tables it had when it was read.
  virtual Result<model::TableSection> UpdateSection(const std::string& sectionId,
                                                    const UpdateTableSectionRequest& req) = 0;
  virtual Result<model::Table> UpdateTable(const std::string& tableId, const UpdateTableRequest& req) = 0;
  // Sets only the status.
  virtual Status UpdateTableStatus(const std::string& tableId, const std::string& status) = 0;
};

// `db` is held for symmetry with the other services; the repository does all the work.
std::unique_ptr<RestaurantService> NewRestaurantService(repository::TableRepository& repo, db::Db db);

}  // namespace norvale::service
