/*
 * Produces one report from two sources, expenses and drawer withdrawals, by merging two paged
 * lists newest first. The reader turns rows of either kind into the same entry type, passes each
 * entry to a callback and adds it to a running summary, so a long report never has to sit in
 * memory whole. Opening reads the first pages, forEach then consumes both lists once, and summary
 * is taken last because it moves the totals out. The mapping functions and the summary builder
 * also work on their own, for entries gathered elsewhere.
 */
#include "service/expense_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>

#include "db/keyset.h"
#include "service/expense_service.h"

namespace norvale::service {

using db::JsonMode;

// The shape is a function-local static: built on the first call, after which each call returns the
// same object. The other describe functions here work the same way.
const db::Shape<ExpenseStaffInfo>& describe(db::Tag<ExpenseStaffInfo>) {
  static const db::Shape<ExpenseStaffInfo> t{
      "",
      "ExpenseStaffInfo",
      {db::field("id", &ExpenseStaffInfo::id), db::field("name", &ExpenseStaffInfo::name),
       db::field("role", &ExpenseStaffInfo::role, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<ExpenseShiftInfo>& describe(db::Tag<ExpenseShiftInfo>) {
  static const db::Shape<ExpenseShiftInfo> t{
      "",
      "ExpenseShiftInfo",
      {db::field("id", &ExpenseShiftInfo::id), db::field("openedAt", &ExpenseShiftInfo::openedAt, JsonMode::OmitEmpty),
       db::field("closedAt", &ExpenseShiftInfo::closedAt, JsonMode::OmitEmpty),
       db::field("status", &ExpenseShiftInfo::status, JsonMode::OmitEmpty),
       db::field("staff", &ExpenseShiftInfo::staff, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<ExpenseResponse>& describe(db::Tag<ExpenseResponse>) {
  static const db::Shape<ExpenseResponse> t{
      "",
      "ExpenseResponse",
      {db::field("id", &ExpenseResponse::id), db::field("entryType", &ExpenseResponse::entryType),
       db::field("shiftId", &ExpenseResponse::shiftId), db::field("category", &ExpenseResponse::category),
       db::field("description", &ExpenseResponse::description), db::field("amount", &ExpenseResponse::amount),
       db::field("paymentSource", &ExpenseResponse::paymentSource),
       db::field("paymentStatus", &ExpenseResponse::paymentStatus),
       db::field("supplierId", &ExpenseResponse::supplierId), db::field("invoiceRef", &ExpenseResponse::invoiceRef),
       db::field("expenseDate", &ExpenseResponse::expenseDate), db::field("paidAt", &ExpenseResponse::paidAt),
       db::field("paidBy", &ExpenseResponse::paidBy),
       db::field("paidByStaff", &ExpenseResponse::paidByStaff, JsonMode::OmitEmpty),
       db::field("shift", &ExpenseResponse::shift, JsonMode::OmitEmpty),
       db::field("attachments", &ExpenseResponse::attachments), db::field("createdAt", &ExpenseResponse::createdAt),
       db::field("updatedAt", &ExpenseResponse::updatedAt)}};
  return t;
}

const db::Shape<ExpenseSummaryBucket>& describe(db::Tag<ExpenseSummaryBucket>) {
  static const db::Shape<ExpenseSummaryBucket> t{
      "",
      "ExpenseSummaryBucket",
      {db::field("key", &ExpenseSummaryBucket::key), db::field("label", &ExpenseSummaryBucket::label),
       db::field("amount", &ExpenseSummaryBucket::amount), db::field("count", &ExpenseSummaryBucket::count)}};
  return t;
}

const db::Shape<ExpenseSummaryResponse>& describe(db::Tag<ExpenseSummaryResponse>) {
  static const db::Shape<ExpenseSummaryResponse> t{
      "",
      "ExpenseSummaryResponse",
      {db::field("totalCount", &ExpenseSummaryResponse::totalCount),
       db::field("totalAmount", &ExpenseSummaryResponse::totalAmount),
       db::field("cashAmount", &ExpenseSummaryResponse::cashAmount),
       db::field("creditAmount", &ExpenseSummaryResponse::creditAmount),
       db::field("expenseAmount", &ExpenseSummaryResponse::expenseAmount),
       db::field("withdrawalAmount", &ExpenseSummaryResponse::withdrawalAmount),
       db::field("byCategory", &ExpenseSummaryResponse::byCategory),
       db::field("byEntryType", &ExpenseSummaryResponse::byEntryType),
       db::field("byStaff", &ExpenseSummaryResponse::byStaff), db::field("byShift", &ExpenseSummaryResponse::byShift),
       db::field("byDay", &ExpenseSummaryResponse::byDay)}};
  return t;
}

const db::Shape<ExpenseReportResponse>& describe(db::Tag<ExpenseReportResponse>) {
  static const db::Shape<ExpenseReportResponse> t{
      "",
      "ExpenseReportResponse",
      {db::field("items", &ExpenseReportResponse::items), db::field("summary", &ExpenseReportResponse::summary)}};
  return t;
}

// Every time text in an entry goes through here. The report compares these texts, cuts the day
// from their first 10 characters and the instant from their first 23, so a change of format must
// be carried into newerEntry, instantPart and the builder's day bucket.
std::string expenseTimeText(const Time& t) { return t.rfc3339Millis(); }

namespace {

std::optional<std::string> timeText(const std::optional<Time>& t) {
  if (!t) return std::nullopt;
  return expenseTimeText(*t);
}

// The stored attachment list; an empty or unreadable text reads as no attachments.
std::vector<std::string> readAttachments(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  // The last argument turns parse exceptions off: a malformed text yields a discarded value, which
  // is not an array and so ends as an empty list.
  const db::Json j = db::Json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  // Elements that are not strings are skipped rather than failing the list: ["a.jpg", 3] gives
  // just a.jpg.
  for (const auto& e : j)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

}  // namespace

ExpenseStaffInfo mapStaffInfo(const model::Staff& staff) {
  return ExpenseStaffInfo{.id = staff.id, .name = staff.name, .role = staff.role};
}

// Absent parts stay empty: a zero opening time gives an empty text instead of a made-up date, and
// an open shift has no closing time. The staff part is filled only when the shift was loaded
// together with its staff member.
ExpenseShiftInfo mapShiftInfo(const model::Shift& shift) {
  ExpenseShiftInfo info;
  info.id = shift.id;
  if (!shift.openedAt.isZero()) info.openedAt = expenseTimeText(shift.openedAt);
  if (shift.closedAt) info.closedAt = expenseTimeText(*shift.closedAt);
  info.status = shift.status.text();
  if (shift.staff) info.staff = mapStaffInfo(*shift.staff);
  return info;
}

// Maps a stored expense to an entry. The payer's and the shift's details appear only when the row
// was loaded with them; the plain ids in paidBy and shiftId are copied either way, and the summary
// falls back on those.
ExpenseResponse mapExpenseResponse(const model::Expense& e) {
  ExpenseResponse r;
  r.id = e.id;
  r.entryType = "expense";
  r.shiftId = e.shiftId;
  r.category = e.category;
  r.description = e.description;
  r.amount = e.amount;
  r.paymentSource = e.paymentSource;
  // The status is derived from the source and not stored: "credit" stays "credit", and every other
  // source counts as "paid".
  r.paymentStatus = e.paymentSource == "credit" ? "credit" : "paid";
  r.supplierId = e.supplierId;
  r.invoiceRef = e.invoiceRef;
  r.expenseDate = expenseTimeText(e.expenseDate);
  r.paidAt = timeText(e.paidAt);
  r.paidBy = e.paidBy;
  if (e.paidByStaff) r.paidByStaff = mapStaffInfo(*e.paidByStaff);
  if (e.shift) r.shift = mapShiftInfo(*e.shift);
  r.attachments = readAttachments(e.attachments);
  r.createdAt = expenseTimeText(e.createdAt);
  r.updatedAt = expenseTimeText(e.updatedAt);
  return r;
}

namespace {

// Buckets of one summary list, in the order of first use until sorted.
class Buckets {
 public:
  void add(const std::string& key, const std::string& label, int64_t amount) {
    // The index maps a key to its position in the vector, so a third distinct key gets position 2.
    // When the key is already known, try_emplace changes nothing and returns the existing
    // position.
    auto [it, fresh] = index_.try_emplace(key, buckets_.size());
    // The label of the first entry with a key stays; later labels for the same key are ignored.
    if (fresh) buckets_.push_back({.key = key, .label = label});
    auto& b = buckets_[it->second];
    b.amount += amount;
    b.count += 1;
  }
  // Callable on an rvalue only, since it moves the buckets out while the index still holds their
  // old positions. Nothing may be added afterwards.
  std::vector<ExpenseSummaryBucket> sorted() && {
    // Largest amount first, then by label: Fuel 300, Rent 500 and Food 300 come out as Rent, Food,
    // Fuel. This holds for the day list too, which is therefore not in date order. Buckets equal
    // in both amount and label keep their order of first use.
    std::stable_sort(buckets_.begin(), buckets_.end(), [](const auto& a, const auto& b) {
      if (a.amount != b.amount) return a.amount > b.amount;
      return a.label < b.label;
    });
    return std::move(buckets_);
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<ExpenseSummaryBucket> buckets_;
};

bool filled(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

// The accumulating state, defined here so that the Buckets helper stays private to this source.
// Each list has its own Buckets, so equal keys in different lists do not mix.
struct ExpenseSummaryBuilder::Sums {
  ExpenseSummaryResponse totals;
  Buckets byCategory, byEntryType, byStaff, byShift, byDay;
};

ExpenseSummaryBuilder::ExpenseSummaryBuilder() : sums_(std::make_unique<Sums>()) {}
// The destructor and the moves are defaulted here, where Sums is a complete type, as unique_ptr
// needs that to delete it. A builder that was moved from holds no sums and must not be added to.
ExpenseSummaryBuilder::~ExpenseSummaryBuilder() = default;
ExpenseSummaryBuilder::ExpenseSummaryBuilder(ExpenseSummaryBuilder&&) noexcept = default;
ExpenseSummaryBuilder& ExpenseSummaryBuilder::operator=(ExpenseSummaryBuilder&&) noexcept = default;

// Each entry is counted once in every split, so cash plus credit equals the total, and so does
// expense plus withdrawal. A credit expense of 1200 and a withdrawal of 500 give total 1700,
// credit 1200, cash 500, expense 1200 and withdrawal 500. Any source other than "credit" counts as
// cash.
void ExpenseSummaryBuilder::add(const ExpenseResponse& e) {
  ExpenseSummaryResponse& s = sums_->totals;
  s.totalCount += 1;
  s.totalAmount += e.amount;
  (e.paymentSource == "credit" ? s.creditAmount : s.cashAmount) += e.amount;
  (e.entryType == "drawer_withdrawal" ? s.withdrawalAmount : s.expenseAmount) += e.amount;

  sums_->byCategory.add(e.category, e.category, e.amount);
  sums_->byEntryType.add(e.entryType, e.entryType, e.amount);

  // Grouping is by staff id, so two members with the same name stay apart. Without the member's
  // details the id serves as key and label, and entries with no payer at all share one bucket.
  if (e.paidByStaff)
    sums_->byStaff.add(e.paidByStaff->id, e.paidByStaff->name, e.amount);
  else if (filled(e.paidBy))
    sums_->byStaff.add(*e.paidBy, *e.paidBy, e.amount);
  else
    sums_->byStaff.add("unknown", "Unknown staff", e.amount);

  // The same fallback as for staff: the loaded shift, then the bare id, then a shared bucket. The
  // opening time in the label tells apart several shifts of one person.
  if (e.shift) {
    const std::string label =
        e.shift->staff ? e.shift->staff->name + " \u2022 " + e.shift->openedAt : e.shift->openedAt;
    sums_->byShift.add(e.shift->id, label, e.amount);
  } else if (filled(e.shiftId)) {
    sums_->byShift.add(*e.shiftId, *e.shiftId, e.amount);
  } else {
    sums_->byShift.add("no-shift", "No shift", e.amount);
  }

  // The day is the date as written in the text, with no conversion to another time zone:
  // "2024-03-05T23:30:00.000+02:00" counts for 2024-03-05. A text shorter than 10 characters is
  // taken whole.
  const std::string day = e.expenseDate.substr(0, 10);
  sums_->byDay.add(day, day, e.amount);
}

// Empties the builder, so it is called once, after the last entry.
ExpenseSummaryResponse ExpenseSummaryBuilder::build() && {
  ExpenseSummaryResponse s = std::move(sums_->totals);
  s.byCategory = std::move(sums_->byCategory).sorted();
  s.byEntryType = std::move(sums_->byEntryType).sorted();
  s.byStaff = std::move(sums_->byStaff).sorted();
  s.byShift = std::move(sums_->byShift).sorted();
  s.byDay = std::move(sums_->byDay).sorted();
  return s;
}

// For entries already in memory; the order of the entries affects only labels and ties.
ExpenseSummaryResponse buildExpenseSummary(const std::vector<ExpenseResponse>& entries) {
  ExpenseSummaryBuilder builder;
  for (const auto& e : entries) builder.add(e);
  return std::move(builder).build();
}

namespace {

constexpr char kDrawerWithdrawal[] = "drawer_withdrawal";
// The rows each read of the report takes: a page of expenses, a page of withdrawals.
constexpr int64_t kPageSize = 200;
// The shifts and staff members of withdrawals kept at most; a report over years of shifts
// reads a shift's context again once this many others were read since.
constexpr size_t kContextsKept = 1000;

// The report's order: newest expense date first, then newest creation, both as their texts.
bool newerEntry(const ExpenseResponse& a, const ExpenseResponse& b) {
  // Text comparison is enough because both sides have the same fixed-width format, with the year
  // first.
  if (a.expenseDate != b.expenseDate) return a.expenseDate > b.expenseDate;
  return a.createdAt > b.createdAt;
}

// The leading part of an entry's date text: its date and time to the millisecond, without
// its offset. Each of the report's two lists comes from the store newest first by its stored
// time text, which orders these parts as the date texts do; entries whose parts are equal
// (one millisecond, or one time in two offsets) are put in the report's order among themselves.
std::string_view instantPart(const std::string& dateText) {
  // The 23 characters run from the year to the milliseconds: "2024-03-05T10:15:30.250Z" gives
  // "2024-03-05T10:15:30.250". The result points into the argument, so it must not outlive that
  // string.
  return std::string_view(dateText).substr(0, std::min<size_t>(dateText.size(), 23));
}

// One of the report's lists, read a page at a time after the last row of the page before.
template <class Row>
class PagedList {
 public:
  using ReadPage = std::function<Result<db::Page<Row>>(const db::Window&)>;
  // Only the address of the order is kept, so the order must outlive the list.
  PagedList(const db::KeysetOrder& order, ReadPage read) : order_(&order), read_(std::move(read)) {}
  // A list without a read function is simply empty; the reader relies on this when the filter
  // rules out withdrawals.
  PagedList() : order_(nullptr) {}

  // The next row, read with its page when the one before is used up; none at the list's end.
  Result<const Row*> peek() {
    // Repeated calls without a pop return the same row and read nothing. The pointer stays good
    // until a later call replaces the page.
    if (at_ < rows_.size()) return &rows_[at_];
    // Once the last page is used up, further calls keep answering with none and do not go back to
    // the store.
    if (!read_ || done_) return static_cast<const Row*>(nullptr);
    db::Window window{.limit = kPageSize};
    // The first read has no cursor and starts at the top. A cursor that cannot be read ends the
    // call with its error.
    if (next_) {
      NV_ASSIGN_OR_RETURN(window.after, db::readCursor(*order_, *next_));
    }
    NV_ASSIGN_OR_RETURN(db::Page<Row> page, read_(window));
    rows_ = std::move(page.rows);
    at_ = 0;
    next_ = std::move(page.nextCursor);
    // A page without a next cursor is the last. With full pages, 450 rows take three reads: 200,
    // 200 and 50.
    done_ = !next_;
    if (rows_.empty()) return static_cast<const Row*>(nullptr);
    return &rows_[0];
  }
  // Only moves the position; the row itself stays in place until peek loads another page. Call it
  // only after peek has returned a row.
  void pop() { ++at_; }

 private:
  const db::KeysetOrder* order_;
  ReadPage read_;
  std::vector<Row> rows_;
  size_t at_ = 0;
  std::optional<std::string> next_;
  bool done_ = false;
};

// The withdrawals' shifts and creators, each read once while kept; a read that fails
// leaves that part of the entry absent.
template <class Info>
class Contexts {
 public:
  template <class Read>
  const std::optional<Info>& get(const std::string& id, Read read) {
    auto it = kept_.find(id);
    // An absent result is kept as well, so a failed read is not repeated for each withdrawal of
    // the same shift or member.
    if (it != kept_.end()) return it->second;
    // At the limit everything is dropped at once, which invalidates references returned earlier. A
    // caller may hold a result only until its next get on the same object.
    if (kept_.size() >= kContextsKept) kept_.clear();
    return kept_.emplace(id, read()).first->second;
  }

 private:
  std::map<std::string, std::optional<Info>> kept_;
};

// A single-pass reader: the lists, the withdrawal read ahead and the summary all advance together
// and cannot be rewound.
class reportReader final : public ExpenseReportReader {
 public:
  // Sets up the lists without reading anything. The page functions copy the filter but refer to
  // the service and repositories, which must outlive the reader.
  reportReader(int64_t licenseId, repository::ExpenseFilter filter, ExpenseService& expenses,
               repository::ShiftRepository& shiftRepo, repository::StaffRepository& staffRepo)
      : licenseId_(licenseId), filter_(std::move(filter)), shiftRepo_(shiftRepo), staffRepo_(staffRepo) {
    expenses_ = PagedList<model::Expense>(
        repository::expenseListOrder(),
        [&expenses, filter = filter_](const db::Window& w) { return expenses.ListPage(filter, w); });
    // Withdrawals are cash, of their own category: another payment source or category has none.
    if ((filled(filter_.paymentSource) && *filter_.paymentSource != "cash") ||
        (filled(filter_.category) && *filter_.category != kDrawerWithdrawal))
      return;
    // Empty filter texts are left unset here, so an empty shift or staff id does not narrow the
    // withdrawals.
    repository::WithdrawalFilter w{.from = filter_.startDate, .to = filter_.endDate};
    if (filled(filter_.shiftId)) w.shiftId = filter_.shiftId;
    if (filled(filter_.staffId)) w.createdById = filter_.staffId;
    withdrawals_ = PagedList<model::CashMovement>(repository::drawerWithdrawalOrder(),
                                                  [&shiftRepo, licenseId, w](const db::Window& window) {
                                                    return shiftRepo.ListWithdrawalPage(licenseId, w, window);
                                                  });
  }

  // Reads the first page of each list.
  Status open() {
    // Store errors of the first reads surface here, before any entry has been handed out. The rows
    // stay buffered, so forEach starts from them without a second read.
    NV_TRY(expenses_.peek());
    NV_TRY(nextWithdrawal());
    return ok();
  }

  // Merges the lists one instant at a time, holding one page of each list plus the entries of the
  // current instant. The first error, from a read or from the callback, stops the run, and the
  // entries passed on before it remain counted in the summary.
  Status forEach(const std::function<Status(const ExpenseResponse&)>& entry) override {
    // Returns a copy because the formatted text is a temporary; a view into it would dangle.
    auto instantOf = [](const model::Expense& e) { return std::string(instantPart(expenseTimeText(e.expenseDate))); };
    std::vector<ExpenseResponse> group;
    NV_ASSIGN_OR_RETURN(const model::Expense* expense, expenses_.peek());
    NV_ASSIGN_OR_RETURN(const ExpenseResponse* withdrawal, nextWithdrawal());
    // A list that has ended contributes an empty text, which sorts below every date, so the other
    // list leads until it ends too.
    while (expense != nullptr || withdrawal != nullptr) {
      // The newer of the two lists' next entries leads; what shares its instant joins it,
      // the expenses first, as a stable sort of all would keep them.
      const std::string instant =
          std::max(expense ? instantOf(*expense) : std::string(),
                   withdrawal ? std::string(instantPart(withdrawal->expenseDate)) : std::string());
      group.clear();
      // Takes every expense of this instant, across a page boundary if need be. The pointer is
      // renewed after each pop, as the next peek may replace the page.
      while (expense != nullptr && instantOf(*expense) == instant) {
        group.push_back(mapExpenseResponse(*expense));
        expenses_.pop();
        NV_ASSIGN_OR_RETURN(expense, expenses_.peek());
      }
      while (withdrawal != nullptr && instantPart(withdrawal->expenseDate) == instant) {
        group.push_back(std::move(*withdrawal_));
        // The reset is what makes nextWithdrawal advance; without it the moved-from entry would be
        // returned again.
        withdrawal_.reset();
        NV_ASSIGN_OR_RETURN(withdrawal, nextWithdrawal());
      }
      // Sorting one group is enough, since later groups are older. Two entries with equal dates
      // and creation times keep the order in which they were added, expenses first.
      std::stable_sort(group.begin(), group.end(), newerEntry);
      for (const auto& e : group) {
        // Counted before the callback runs, so an entry the callback refuses is still in the
        // summary.
        summary_.add(e);
        NV_TRY(entry(e));
      }
    }
    return ok();
  }

  // Covers the entries forEach has gone through, so it is complete only after a forEach that
  // succeeded.
  ExpenseSummaryResponse summary() && override { return std::move(summary_).build(); }

 private:
  // The next withdrawal that meets the filter, as its entry; none at the list's end.
  Result<const ExpenseResponse*> nextWithdrawal() {
    // Loops because a row may be dropped by the filter, so one call can read through several
    // pages. An entry already read ahead is returned as it is.
    while (!withdrawal_) {
      NV_ASSIGN_OR_RETURN(const model::CashMovement* m, withdrawals_.peek());
      if (m == nullptr) return static_cast<const ExpenseResponse*>(nullptr);
      // The entry is a full copy of what it needs from the row, so the row can be popped straight
      // after.
      withdrawal_ = withdrawalEntry(*m);
      withdrawals_.pop();
    }
    return &*withdrawal_;
  }

  // The entry of a withdrawal; none when the filter's payer is not its creator as a member.
  std::optional<ExpenseResponse> withdrawalEntry(const model::CashMovement& m) {
    // This reference stays valid through the shift lookup below, because shifts are kept in a
    // separate object.
    const auto& creator = staff_.get(m.createdById, [&]() -> std::optional<ExpenseStaffInfo> {
      if (auto member = staffRepo_.FindByIDAndLicense(licenseId_, m.createdById)) return mapStaffInfo(*member);
      return std::nullopt;
    });
    // With a staff filter, a withdrawal whose creator cannot be read is left out; without one it
    // stays in the report, just without the member's details.
    if (filled(filter_.staffId) && (!creator || creator->id != *filter_.staffId)) return std::nullopt;

    ExpenseResponse e;
    e.id = m.id;
    e.entryType = kDrawerWithdrawal;
    e.shiftId = m.shiftId;
    e.category = kDrawerWithdrawal;
    e.description = m.note && !m.note->empty() ? *m.note : "Drawer withdrawal";
    e.amount = m.amount;
    e.paymentSource = "cash";
    e.paymentStatus = "paid";
    // A withdrawal has a single time, its creation, which serves as expense, payment, creation and
    // update time. The report's order therefore follows the creation time for these entries.
    const std::string at = expenseTimeText(m.createdAt);
    e.expenseDate = at;
    e.paidAt = at;
    e.createdAt = at;
    e.updatedAt = at;
    e.paidBy = m.createdById;
    e.paidByStaff = creator;
    e.shift = shifts_.get(m.shiftId, [&]() -> std::optional<ExpenseShiftInfo> {
      if (auto shift = shiftRepo_.GetWithStaffByID(licenseId_, m.shiftId)) return mapShiftInfo(*shift);
      return std::nullopt;
    });
    return e;
  }

  int64_t licenseId_;
  repository::ExpenseFilter filter_;
  repository::ShiftRepository& shiftRepo_;
  repository::StaffRepository& staffRepo_;
  PagedList<model::Expense> expenses_;
  PagedList<model::CashMovement> withdrawals_;
  std::optional<ExpenseResponse> withdrawal_;  // the next withdrawal, read ahead
  Contexts<ExpenseShiftInfo> shifts_;
  Contexts<ExpenseStaffInfo> staff_;
  ExpenseSummaryBuilder summary_;
};

class expenseReportService final : public ExpenseReportService {
 public:
  expenseReportService(ExpenseService& expenses, repository::ShiftRepository& shiftRepo,
                       repository::StaffRepository& staffRepo)
      : expenses_(expenses), shiftRepo_(shiftRepo), staffRepo_(staffRepo) {}

  Result<std::unique_ptr<ExpenseReportReader>> Open(int64_t licenseId,
                                                    const repository::ExpenseFilter& filter) override {
    // Each call makes an independent reader with its own position, kept contexts and summary. The
    // reader refers to this service's dependencies and must not outlive them.
    auto reader = std::make_unique<reportReader>(licenseId, filter, expenses_, shiftRepo_, staffRepo_);
    NV_TRY(reader->open());
    return std::unique_ptr<ExpenseReportReader>(std::move(reader));
  }

 private:
  ExpenseService& expenses_;
  repository::ShiftRepository& shiftRepo_;
  repository::StaffRepository& staffRepo_;
};

}  // namespace

// The returned service keeps references to all three arguments and owns none of them.
std::unique_ptr<ExpenseReportService> NewExpenseReportService(ExpenseService& expenses,
                                                              repository::ShiftRepository& shiftRepo,
                                                              repository::StaffRepository& staffRepo) {
  return std::make_unique<expenseReportService>(expenses, shiftRepo, staffRepo);
}

}  // namespace norvale::service
