/*
 * Stores dining-room sections and tables, and lets orders take and give back a table. Reads and
 * writes are narrowed by account id in their conditions, and inserts stamp it on the record. A
 * table's holder is its current_order_id: occupying tests and sets that column in one update, and
 * releasing clears it together with the time and staff member. Callers that need several of these
 * steps to succeed or fail together go through WithTx.
 */
#include "repository/table_repository.h"

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::Table;
using model::TableSection;

constexpr char kOccupiedByAnother[] = "table is already occupied by another order";

db::Where byAccountAndId(int64_t licenseId, const std::string& id) {
  return db::where("license_id = ? AND id = ?", licenseId, id);
}

class tableRepository final : public TableRepository {
 public:
  explicit tableRepository(db::Db db) : db_(db) {}

  Status CreateSection(int64_t licenseId, TableSection& section) override {
    // Replaces whatever account the caller's record carried, so the row always lands in the given
    // account.
    section.licenseId = licenseId;
    return db::insert(db_, section);
  }

  Status CreateTable(int64_t licenseId, Table& table) override {
    table.licenseId = licenseId;
    return db::insert(db_, table);
  }

  Status DeleteSection(int64_t licenseId, const std::string& sectionId) override {
    // Detaching the tables and deleting the section share one transaction, so both steps work
    // through tx rather than db_.
    return db_.Transaction([&](db::Db tx) -> Status {
      // Tables are detached first: deletion is soft, so their section_id would otherwise go on
      // naming a deleted section.
      NV_TRY(db::updateFields<Table>(tx, {db::setValue("section_id", db::Null{})},
                                     db::where("license_id = ? AND section_id = ?", licenseId, sectionId)));
      NV_ASSIGN_OR_RETURN(const int64_t removed, db::remove<TableSection>(tx, byAccountAndId(licenseId, sectionId)));
      if (removed == 0) return fail(Error::missing("Section"));
      return ok();
    });
  }

  Status DeleteTable(int64_t licenseId, const std::string& tableId) override {
    NV_ASSIGN_OR_RETURN(const int64_t removed, db::remove<Table>(db_, byAccountAndId(licenseId, tableId)));
    if (removed == 0) return fail(Error::missing("Table"));
    return ok();
  }

  Result<TableSection> GetSectionByID(int64_t licenseId, const std::string& sectionId) override {
    NV_ASSIGN_OR_RETURN(TableSection section, db::first<TableSection>(db_, byAccountAndId(licenseId, sectionId)));
    NV_TRY(db::preload(db_, section, {"Tables"}));
    return section;
  }

  Result<std::vector<TableSection>> GetSections(int64_t licenseId) override {
    // rowid settles equal display orders: two sections that both have 1 come out in rowid order,
    // the same on every read.
    NV_ASSIGN_OR_RETURN(auto sections, db::find<TableSection>(db_, db::where("license_id = ?", licenseId),
                                                              "display_order ASC, rowid ASC"));
    NV_TRY(db::preload(db_, sections, {"Tables"}));
    return sections;
  }

  Result<Table> GetTableByID(int64_t licenseId, const std::string& tableId) override {
    return db::first<Table>(db_, byAccountAndId(licenseId, tableId));
  }

  Result<std::vector<Table>> GetTables(int64_t licenseId, const std::optional<std::string>& sectionId) override {
    db::Where w = db::where("license_id = ?", licenseId);
    // An empty section id counts as no filter, so it lists every table of the account, not those
    // without a section.
    if (sectionId && !sectionId->empty()) w.and_(db::where("section_id = ?", *sectionId));
    return db::find<Table>(db_, w);
  }

  Status OccupyTable(int64_t licenseId, const std::string& tableId, const std::string& orderId,
                     const std::string& staffId, const Time& startTime) override {
    db::Where w = byAccountAndId(licenseId, tableId);
    // Lets the same order occupy its table again: with order "A" stored, a call for "A" matches
    // and rewrites the time and staff member, while a call for "B" matches no row.
    w.and_(db::where("current_order_id IS NULL OR current_order_id = ?", orderId));
    // The check and the claim are one statement, so no other order can take the table between
    // them. The row count is the only sign of the outcome, and a missing table also gives 0.
    NV_ASSIGN_OR_RETURN(int64_t n,
                        db::updateFields<Table>(db_,
                                                {db::set("status", "occupied"), db::set("current_order_id", orderId),
                                                 db::set("occupied_at", startTime), db::set("occupied_by", staffId)},
                                                w));
    if (n == 0) return fail(kOccupiedByAnother);
    return ok();
  }

  Status ReleaseTable(int64_t licenseId, const std::string& tableId,
                      const std::optional<std::string>& orderId) override {
    db::Where w = byAccountAndId(licenseId, tableId);
    // Guards against a late release: if order "B" now holds the table, releasing it for "A"
    // matches nothing. Without an order id the table is freed whoever holds it.
    if (orderId && !orderId->empty()) w.and_(db::where("current_order_id = ?", *orderId));
    NV_TRY(db::updateFields<Table>(db_,
                                   {db::set("status", "available"), db::setValue("current_order_id", db::Null{}),
                                    db::setValue("occupied_at", db::Null{}), db::setValue("occupied_by", db::Null{})},
                                   w));
    return ok();
  }

  Status UpdateSection(int64_t licenseId, TableSection& section) override {
    NV_TRY(db::update(db_, section, db::Columns::only({"name", "description", "display_order", "is_active", "color"}),
                      byAccountAndId(licenseId, section.id)));
    return ok();
  }

  // The columns current_order_id, occupied_at and occupied_by are not in the list, so saving a
  // record read earlier cannot undo a claim made since.
  Status UpdateTable(int64_t licenseId, Table& table) override {
    NV_TRY(db::update(
        db_, table,
        db::Columns::only({"table_number", "name", "section_id", "capacity", "status", "is_active", "x", "y", "shape"}),
        byAccountAndId(licenseId, table.id)));
    return ok();
  }

  // Changes the status text alone. OccupyTable looks at current_order_id and not at status, so
  // setting "occupied" here does not stop an order from taking the table.
  Status UpdateTableStatus(int64_t licenseId, const std::string& tableId, const std::string& status) override {
    NV_TRY(db::updateFields<Table>(db_, {db::set("status", status)}, byAccountAndId(licenseId, tableId)));
    return ok();
  }

  std::unique_ptr<TableRepository> WithTx(db::Db tx) const override { return std::make_unique<tableRepository>(tx); }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<TableRepository> NewTableRepository(db::Db db) { return std::make_unique<tableRepository>(db); }

}  // namespace norvale::repository
