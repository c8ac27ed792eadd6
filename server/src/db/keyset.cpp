/*
 * Turns a list's sort order into the SQL and the cursor texts that keyset paging needs. keyOf
 * reads a row's sort key, cursorText packs the list's name and that key as a JSON array in base64,
 * and readCursor unpacks such a text, refusing what does not fit the list. From a key, after()
 * builds the condition that resumes the list. Keys hold one value per sort column, in column
 * order, through all these steps.
 */
#include "db/keyset.h"

#include "db/mapping/field_traits.h"
#include "security/encoding.h"

namespace norvale::db {
namespace {

// The condition that the columns from `at` on come after the key: for descending
// (a, b, id): a <= ? AND (a < ? OR (b <= ? AND (b < ? OR id < ?))).
void appendAfter(const KeysetOrder& o, size_t at, const std::vector<Value>& key, Where& w) {
  const std::string& c = o.columns[at];
  const char* strict = o.descending ? " < ?" : " > ?";
  if (at + 1 == o.columns.size()) {
    w.sql += c + strict;
    w.params.push_back(key[at]);
    return;
  }
  w.sql += c + (o.descending ? " <= ?" : " >= ?") + " AND (" + c + strict + " OR (";
  // The column has two placeholders, so its value is bound twice, ahead of the deeper columns'
  // values. Descending on (created_at, id) with key (50, 7) gives created_at <= 50 AND (created_at
  // < 50 OR (id < 7)): rows (50, 6) and (49, 9) pass, (50, 8) does not.
  w.params.push_back(key[at]);
  w.params.push_back(key[at]);
  appendAfter(o, at + 1, key, w);
  w.sql += "))";
}

Json keyJson(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  // Whatever is not an integer, real or text becomes JSON null, which readCursor refuses.
  return nullptr;
}

std::unexpected<Error> badCursor(std::string_view why) {
  return fail(Error::generic(std::string("Invalid cursor: ") + std::string(why) +
                             "; pass the nextCursor of a previous answer of this list unchanged"));
}

}  // namespace

std::string likeEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // For example, 5%_a becomes 5\%\_a.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string KeysetOrder::orderBy() const {
  std::string out;
  for (const auto& c : columns) out += (out.empty() ? "" : ", ") + c + (descending ? " DESC" : " ASC");
  return out;
}

Where KeysetOrder::after(const std::vector<Value>& key) const {
  Where w;
  // The empty condition returned here restricts nothing, so a key needs one value per column, as
  // keyOf and readCursor give it.
  if (key.size() != columns.size() || columns.empty()) return w;
  appendAfter(*this, 0, key, w);
  return w;
}

Result<std::optional<std::vector<Value>>> KeysetOrder::keyOf(Db db, std::string_view idColumn, const Value& id) const {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
  sql += " FROM `" + table + "` WHERE " + std::string(idColumn) + " = ? LIMIT 1";
  std::optional<std::vector<Value>> key;
  NV_TRY(db.query(sql, {id}, [&](Row& row) -> Status {
    key.emplace();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
      // Goes by the type of the stored cell, since an SQLite column may hold values of several
      // types.
      switch (row.type(i)) {
        case CellType::Integer:
          key->push_back(row.getInt(i));
          break;
        case CellType::Real:
          key->push_back(row.getDouble(i));
          break;
        case CellType::Null:
          key->push_back(Null{});
          break;
        default:
          key->push_back(row.getText(i));
          break;
      }
    }
    return ok();
  }));
  return key;
}

std::string cursorText(const KeysetOrder& order, const std::vector<Value>& key) {
  Json j = Json::array({order.list});
  for (const auto& v : key) j.push_back(keyJson(v));
  // Without the replace handler, dump throws on text that is not valid UTF-8.
  return security::base64EncodeRawUrl(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<std::vector<Value>> readCursor(const KeysetOrder& order, std::string_view text) {
  if (text.empty()) return badCursor("it is empty");
  auto bytes = security::base64DecodeRawUrl(text);
  if (!bytes) return badCursor("it is not a cursor text");
  // With exceptions off, malformed text gives a discarded value, which has to be ruled out before
  // j is used.
  Json j = Json::parse(*bytes, nullptr, false);
  if (j.is_discarded() || !j.is_array() || j.empty() || !j[0].is_string()) return badCursor("it is not a cursor text");
  if (j[0].get<std::string>() != order.list) return badCursor("it belongs to another list");
  // Element 0 is the list's name, so an order on two columns needs three elements.
  if (j.size() != order.columns.size() + 1) return badCursor("it does not fit this list");
  std::vector<Value> key;
  for (size_t i = 1; i < j.size(); ++i) {
    const Json& v = j[i];
    // A row's number is a whole number: any other value would compare with no row's.
    if (order.columns[i - 1] == "rowid" && !v.is_number_integer()) return badCursor("it does not fit this list");
    if (v.is_string()) {
      key.push_back(v.get<std::string>());
    } else if (v.is_number_integer()) {
      key.push_back(v.get<int64_t>());
    } else if (v.is_number_float()) {
      key.push_back(v.get<double>());
    } else {
      // A NULL in a sort key compares with nothing: no cursor carries one.
      return badCursor("it does not fit this list");
    }
  }
  return key;
}

}  // namespace norvale::db
