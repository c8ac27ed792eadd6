#pragma once
// Dining-room sections and tables, with the two occupancy writes (occupy, release)
// through which orders hold a table. Every operation reads or writes only the rows of
// the given account; deletion is soft.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "model/restaurant.h"

namespace norvale::repository {

class TableRepository {
 public:
  virtual ~TableRepository() = default;

  // Inserts with the account id; a new section or table is always stored active.
  virtual Status CreateSection(int64_t licenseId, model::TableSection& section) = 0;
  virtual Status CreateTable(int64_t licenseId, model::Table& table) = 0;
  // Detaches the section's tables and deletes the section, in one transaction; an id
  // that names nothing is no error.
  virtual Status DeleteSection(int64_t licenseId, const std::string& sectionId) = 0;
  virtual Status DeleteTable(int64_t licenseId, const std::string& tableId) = 0;
  virtual Result<model::TableSection> GetSectionByID(int64_t licenseId, const std::string& sectionId) = 0;
  // Sections by display order, each with its tables.
  virtual Result<std::vector<model::TableSection>> GetSections(int64_t licenseId) = 0;
  virtual Result<model::Table> GetTableByID(int64_t licenseId, const std::string& tableId) = 0;
  // Every table, or only those of the section when a (non-empty) section id is given.
  virtual Result<std::vector<model::Table>> GetTables(int64_t licenseId,
                                                      const std::optional<std::string>& sectionId) = 0;
  // Holds the table for the order when it is free or already held by that order;
  // otherwise (or when there is no such table) "table is already occupied by another order".
  virtual Status OccupyTable(int64_t licenseId, const std::string& tableId, const std::string& orderId,
                             const std::string& staffId, const Time& startTime) = 0;
  // Frees the table; with a non-empty order id, only when that order holds it (else
  // nothing changes and no error is reported).
  virtual Status ReleaseTable(int64_t licenseId, const std::string& tableId,
                              const std::optional<std::string>& orderId) = 0;
  // Writes name, description, display order, active flag and colour.
  virtual Status UpdateSection(int64_t licenseId, model::TableSection& section) = 0;
  // Writes everything but the occupancy fields.
  virtual Status UpdateTable(int64_t licenseId, model::Table& table) = 0;
  virtual Status UpdateTableStatus(int64_t licenseId, const std::string& tableId, const std::string& status) = 0;
  virtual std::unique_ptr<TableRepository> WithTx(db::Db tx) const = 0;
};

std::unique_ptr<TableRepository> NewTableRepository(db::Db db);

}  // namespace norvale::repository
