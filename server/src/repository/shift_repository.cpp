#include "repository/shift_repository.h"

#include <chrono>

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::CashMovement;
using model::Shift;

bool given(const std::optional<std::string>& v) { return v && !v->empty(); }

class shiftRepository final : public ShiftRepository {
 public:
  explicit shiftRepository(db::Db db) : db_(db) {}

  Status Create(Shift& shift) override { return db::insert(db_, shift); }

  Result<Shift> GetByID(int64_t licenseId, const std::string& id) override {
    return firstWithDetails(db::where("id = ? AND license_id = ?", id, licenseId));
  }

  Result<Shift> GetWithStaffByID(int64_t licenseId, const std::string& id) override {
    NV_ASSIGN_OR_RETURN(Shift shift, db::first<Shift>(db_, db::where("id = ? AND license_id = ?", id, licenseId)));
    NV_TRY(db::preload(db_, shift, {"Staff"}));
    return shift;
  }

  // Keyed on the last movement handed out, along the index of the shift's movements by
  // time (ties in the order of their rows, as the shift's own read gives them): each page
  // is a short walk of the index, however long the shift.
  using ShiftRepository::ForEachCashMovementPage;
  Result<std::optional<std::string>> ForEachCashMovementPage(const std::string& shiftId, const db::Window& window,
                                                             int64_t pageSize, const MovementPageFn& page) override {
    // A long shift takes turns with the sales between pages, as a long list of orders does.
    return db::forEachPage<CashMovement>(db_, db::where("shift_id = ?", shiftId), cashMovementListOrder(), window,
                                         pageSize, page);
  }

  Result<Shift> GetRowByID(int64_t licenseId, const std::string& id) override {
    return db::first<Shift>(db_, db::where("id = ? AND license_id = ?", id, licenseId));
  }

  Result<model::ShiftStatus> GetStatusByID(int64_t licenseId, const std::string& id) override {
    std::optional<db::Named<model::ShiftStatus>> status;
    NV_TRY(db_.query("SELECT status FROM `shifts` WHERE id = ? AND license_id = ? LIMIT 1", db::params(id, licenseId),
                     [&](db::Row& r) -> Status {
                       db::Named<model::ShiftStatus> read;
                       NV_TRY(db::FieldTraits<db::Named<model::ShiftStatus>>::read(r, 0, read));
                       status = read;
                       return ok();
                     }));
    if (!status) return fail(Error::notFound());
    return status->value();
  }

  Result<Shift> GetActiveShift(int64_t licenseId, const std::string& staffId) override {
    return firstWithDetails(activeShiftOf(licenseId, staffId));
  }

  Result<Shift> GetActiveShiftWithStaff(int64_t licenseId, const std::string& staffId) override {
    NV_ASSIGN_OR_RETURN(Shift shift, db::first<Shift>(db_, activeShiftOf(licenseId, staffId)));
    NV_TRY(db::preload(db_, shift, {"Staff"}));
    return shift;
  }

  Result<std::vector<Shift>> GetAll(int64_t licenseId, const std::optional<std::string>& status) override {
    NV_ASSIGN_OR_RETURN(auto shifts, db::find<Shift>(db_, listWhere(licenseId, status), "created_at DESC"));
    NV_TRY(db::preload(db_, shifts, {"Staff"}));
    return shifts;
  }

  // A page at a time along the account's shifts by time, as the movements are read.
  Result<std::optional<std::string>> ForEachPage(int64_t licenseId, const std::optional<std::string>& status,
                                                 const db::Window& window, int64_t pageSize,
                                                 const ShiftPageFn& page) override {
    return db::forEachPage<Shift>(db_, listWhere(licenseId, status), shiftListOrder(), window, pageSize,
                                  [&](std::vector<Shift>& rows) -> Status {
                                    NV_TRY(db::preload(db_, rows, {"Staff"}));
                                    return page(rows);
                                  });
  }

  Status Update(int64_t licenseId, Shift& shift) override {
    // The running sums belong to the store's triggers: a shift written back never sets them.
    static const db::Columns kWritten = db::Columns::except(model::shiftLedgerColumns());
    NV_TRY(db::update(db_, shift, kWritten, db::where("id = ? AND license_id = ?", shift.id, licenseId)));
    return ok();
  }

  Status UpdateTotals(int64_t licenseId, Shift& shift) override {
    static const db::Columns kTotals =
        db::Columns::only({"expected_cash", "total_sales", "total_refunds", "total_expenses", "total_cash_in",
                           "total_cash_out", "total_card_payments"});
    NV_TRY(db::update(db_, shift, kTotals, db::where("id = ? AND license_id = ?", shift.id, licenseId)));
    return ok();
  }

  Status AddCashMovement(CashMovement& movement) override { return db::insert(db_, movement); }

  Result<std::vector<CashMovement>> GetCashMovements(const std::string& shiftId) override {
    return db::find<CashMovement>(db_, db::where("shift_id = ?", shiftId), "created_at ASC");
  }

  // Along the index of the account's movements by time: a page reads the rows it answers
  // and the other movements of those times, never the whole ledger.
  Result<db::Page<CashMovement>> ListWithdrawalPage(int64_t licenseId, const WithdrawalFilter& f,
                                                    const db::Window& window) override {
    db::Where w = db::where(
        "license_id = ? AND type = ? AND (purpose = ? OR (COALESCE(purpose, '') = '' AND COALESCE(reference_id, '') = "
        "''))",
        licenseId, std::string(db::textOf(model::MovementType::CashOut)), "drawer_withdrawal");
    if (given(f.shiftId)) w.and_(db::where("shift_id = ?", *f.shiftId));
    if (given(f.createdById)) w.and_(db::where("created_by_id = ?", *f.createdById));
    // Stored times are local text: bounds compare in the same form.
    if (f.from) w.and_(db::where("created_at >= ?", f.from->inLocal()));
    if (f.to) w.and_(db::where("created_at <= ?", f.to->inLocal()));
    return db::findPage<CashMovement>(db_, w, drawerWithdrawalOrder(), window);
  }

  Result<int64_t> SumCashMovementsByType(const std::string& shiftId, const std::string& type) override {
    int64_t sum = 0;
    NV_TRY(db_.query("SELECT COALESCE(SUM(amount), 0) FROM cash_movements WHERE shift_id = ? AND type = ?",
                     db::params(shiftId, type), [&](db::Row& r) -> Status {
                       sum = r.getInt(0);
                       return ok();
                     }));
    return sum;
  }

  std::unique_ptr<ShiftRepository> WithTx(db::Db tx) const override { return std::make_unique<shiftRepository>(tx); }

 private:
  static db::Where activeShiftOf(int64_t licenseId, const std::string& staffId) {
    return db::where("license_id = ? AND staff_id = ? AND status = ?", licenseId, staffId, "open");
  }

  static db::Where listWhere(int64_t licenseId, const std::optional<std::string>& status) {
    db::Where w = db::where("license_id = ?", licenseId);
    if (given(status)) w.and_(db::where("status = ?", *status));
    return w;
  }

  Result<Shift> firstWithDetails(const db::Where& w) {
    NV_ASSIGN_OR_RETURN(Shift shift, db::first<Shift>(db_, w));
    NV_TRY(db::preload(db_, shift, {"Staff", db::Preload("CashMovements", "created_at ASC")}));
    return shift;
  }

  db::Db db_;
};

}  // namespace

std::unique_ptr<ShiftRepository> NewShiftRepository(db::Db db) { return std::make_unique<shiftRepository>(db); }

const db::KeysetOrder& shiftListOrder() {
  static const db::KeysetOrder o{.list = "shifts", .table = "shifts", .columns = {"created_at", "id"}};
  return o;
}

const db::KeysetOrder& cashMovementListOrder() {
  // Movements are only ever appended, so the order of their rows breaks ties of the stamp
  // (the shift's own read gives them so), along the index of the shift's movements by time.
  static const db::KeysetOrder o{
      .list = "cash-movements", .table = "cash_movements", .columns = {"created_at", "rowid"}, .descending = false};
  return o;
}

const db::KeysetOrder& drawerWithdrawalOrder() {
  static const db::KeysetOrder o{.list = "withdrawals", .table = "cash_movements", .columns = {"created_at", "rowid"}};
  return o;
}

}  // namespace norvale::repository
