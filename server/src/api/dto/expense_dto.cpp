#include "api/dto/expense_dto.h"

#include <algorithm>
#include <map>

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::JsonMode;

const db::Shape<ExpenseRequest>& describe(db::Tag<ExpenseRequest>) {
  static const db::Shape<ExpenseRequest> t{
      "",
      "ExpenseRequest",
      {db::field("id", &ExpenseRequest::id), db::field("shiftId", &ExpenseRequest::shiftId),
       db::field("category", &ExpenseRequest::category), db::field("description", &ExpenseRequest::description),
       db::field("amount", &ExpenseRequest::amount), db::field("paymentSource", &ExpenseRequest::paymentSource),
       db::field("supplierId", &ExpenseRequest::supplierId), db::field("invoiceRef", &ExpenseRequest::invoiceRef),
       db::field("expenseDate", &ExpenseRequest::expenseDate), db::field("paidAt", &ExpenseRequest::paidAt),
       db::field("paidBy", &ExpenseRequest::paidBy), db::field("attachments", &ExpenseRequest::attachments)}};
  return t;
}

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

std::string expenseTimeText(const Time& t) {
  std::string text = t.rfc3339Seconds();  // "YYYY-MM-DDThh:mm:ss" and the offset
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(t.nanos() / 1000000));
  text.insert(19, fraction);
  return text;
}

namespace {

std::optional<Time> readTime(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return Time::parseRFC3339(*text);
}

std::optional<std::string> timeText(const std::optional<Time>& t) {
  if (!t) return std::nullopt;
  return expenseTimeText(*t);
}

// The stored attachment list; an empty or unreadable text reads as no attachments.
std::vector<std::string> readAttachments(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const db::Json j = db::Json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& e : j)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

}  // namespace

model::Expense mapExpenseRequest(const ExpenseRequest& req, const std::optional<std::string>& paidBy) {
  model::Expense e;
  e.id = req.id;
  e.shiftId = req.shiftId;
  e.category = req.category;
  e.description = req.description;
  e.amount = req.amount;
  e.supplierId = req.supplierId;
  e.invoiceRef = req.invoiceRef;
  e.paidBy = paidBy;
  if (req.paymentSource)
    e.paymentSource = *req.paymentSource == "credit" ? "credit" : "cash";
  else
    e.paymentSource = req.shiftId && !req.shiftId->empty() ? "cash" : "credit";
  e.expenseDate = readTime(req.expenseDate).value_or(Time::now());
  e.paidAt = readTime(req.paidAt);
  db::Json attachments = db::Json::array();
  for (const auto& a : req.attachments) attachments.push_back(a);
  e.attachments = attachments.dump();
  return e;
}

ExpenseStaffInfo mapStaffInfo(const model::Staff& staff) {
  return ExpenseStaffInfo{.id = staff.id, .name = staff.name, .role = staff.role};
}

ExpenseShiftInfo mapShiftInfo(const model::Shift& shift) {
  ExpenseShiftInfo info;
  info.id = shift.id;
  if (!shift.openedAt.isZero()) info.openedAt = expenseTimeText(shift.openedAt);
  if (shift.closedAt) info.closedAt = expenseTimeText(*shift.closedAt);
  info.status = shift.status;
  if (shift.staff) info.staff = mapStaffInfo(*shift.staff);
  return info;
}

ExpenseResponse mapExpenseResponse(const model::Expense& e) {
  ExpenseResponse r;
  r.id = e.id;
  r.entryType = "expense";
  r.shiftId = e.shiftId;
  r.category = e.category;
  r.description = e.description;
  r.amount = e.amount;
  r.paymentSource = e.paymentSource;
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
    auto [it, fresh] = index_.try_emplace(key, buckets_.size());
    if (fresh) buckets_.push_back({.key = key, .label = label});
    auto& b = buckets_[it->second];
    b.amount += amount;
    b.count += 1;
  }
  std::vector<ExpenseSummaryBucket> sorted() && {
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

ExpenseSummaryResponse buildExpenseSummary(const std::vector<ExpenseResponse>& entries) {
  ExpenseSummaryResponse s;
  Buckets byCategory, byEntryType, byStaff, byShift, byDay;
  for (const auto& e : entries) {
    s.totalCount += 1;
    s.totalAmount += e.amount;
    (e.paymentSource == "credit" ? s.creditAmount : s.cashAmount) += e.amount;
    (e.entryType == "drawer_withdrawal" ? s.withdrawalAmount : s.expenseAmount) += e.amount;

    byCategory.add(e.category, e.category, e.amount);
    byEntryType.add(e.entryType, e.entryType, e.amount);

    if (e.paidByStaff)
      byStaff.add(e.paidByStaff->id, e.paidByStaff->name, e.amount);
    else if (filled(e.paidBy))
      byStaff.add(*e.paidBy, *e.paidBy, e.amount);
    else
      byStaff.add("unknown", "Unknown staff", e.amount);

    if (e.shift) {
      const std::string label =
          e.shift->staff ? e.shift->staff->name + " \u2022 " + e.shift->openedAt : e.shift->openedAt;
      byShift.add(e.shift->id, label, e.amount);
    } else if (filled(e.shiftId)) {
      byShift.add(*e.shiftId, *e.shiftId, e.amount);
    } else {
      byShift.add("no-shift", "No shift", e.amount);
    }

    const std::string day = e.expenseDate.substr(0, 10);
    byDay.add(day, day, e.amount);
  }
  s.byCategory = std::move(byCategory).sorted();
  s.byEntryType = std::move(byEntryType).sorted();
  s.byStaff = std::move(byStaff).sorted();
  s.byShift = std::move(byShift).sorted();
  s.byDay = std::move(byDay).sorted();
  return s;
}

void addExpenseDefinitions() {
  addDefinition<ExpenseRequest>("dto.ExpenseRequest");
  addDefinition<ExpenseStaffInfo>("dto.ExpenseStaffInfo");
  addDefinition<ExpenseSummaryBucket>("dto.ExpenseSummaryBucket");

  auto ref = [](const char* name) { return db::Json{{"$ref", std::string("#/definitions/") + name}}; };
  auto listOf = [&](const char* name) { return db::Json{{"type", "array"}, {"items", ref(name)}}; };

  db::Json shift = definitionSchema<ExpenseShiftInfo>();
  shift["properties"]["staff"] = ref("dto.ExpenseStaffInfo");
  docs::swaggerDocument().addDefinition("dto.ExpenseShiftInfo", std::move(shift));

  db::Json response = definitionSchema<ExpenseResponse>();
  response["properties"]["paidByStaff"] = ref("dto.ExpenseStaffInfo");
  response["properties"]["shift"] = ref("dto.ExpenseShiftInfo");
  response["properties"]["attachments"] = {{"type", "array"}, {"items", {{"type", "string"}}}};
  docs::swaggerDocument().addDefinition("dto.ExpenseResponse", std::move(response));

  db::Json summary = definitionSchema<ExpenseSummaryResponse>();
  for (const char* list : {"byCategory", "byEntryType", "byStaff", "byShift", "byDay"})
    summary["properties"][list] = listOf("dto.ExpenseSummaryBucket");
  docs::swaggerDocument().addDefinition("dto.ExpenseSummaryResponse", std::move(summary));

  db::Json report = definitionSchema<ExpenseReportResponse>();
  report["properties"]["items"] = listOf("dto.ExpenseResponse");
  report["properties"]["summary"] = ref("dto.ExpenseSummaryResponse");
  docs::swaggerDocument().addDefinition("dto.ExpenseReportResponse", std::move(report));
}

}  // namespace norvale::dto
