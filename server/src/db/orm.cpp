/*
 * Holds the plain, non-template side of the record mapping: turning cells and JSON into member
 * values, making ids, converting names, and building the SQL text for conditions and tables. Cell
 * and JSON readers report bad input as a failed Status and leave the output value as it was. A
 * list of keys becomes one JSON array in jsonList, which whereIn binds as a single parameter for
 * json_each to unpack. RepeatedRecordsJson objects form a stack per thread, the innermost one
 * being current.
 */
#include "db/orm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>

#include "core/log.h"
#include "security/crypto.h"

namespace norvale::db {

// Doubles each single quote, as SQL literals require: it's becomes 'it''s'.
std::string sqlQuote(std::string_view text) {
  std::string s = "'";
  for (char c : text) {
    if (c == '\'') s += '\'';
    s += c;
  }
  s += '\'';
  return s;
}

std::string jsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    // Signed, unsigned and floating numbers are separate kinds in the JSON library and all end up
    // here.
    default:
      return "number";
  }
}

Error jsonTypeError(const Json& j, std::string_view key, std::string_view type) {
  return Error(fmt::format("json: cannot unmarshal {} into field {} of type {}", jsonTypeName(j), key, type));
}

std::string FieldTraits<double>::literal(double v) { return fmt::format("{}", v); }

Status FieldTraits<Time>::read(const Row& r, int i, Time& out) {
  switch (r.type(i)) {
    case CellType::Null:
      out = Time();
      return ok();
    case CellType::Integer:
      out = Time::fromUnix(r.getInt(i)).inLocal();
      return ok();
    // Any cell that is neither NULL nor an integer is read as text, and `out` is assigned only
    // once that text has parsed.
    default: {
      std::string text = r.getText(i);
      auto t = Time::parseStore(text);
      if (!t) return fail(Error::store(fmt::format("unsupported time format {:?}", text)));
      out = *t;
      return ok();
    }
  }
}

Status FieldTraits<Json>::read(const Row& r, int i, Json& out) {
  if (r.isNull(i)) {
    out = nullptr;
    return ok();
  }
  // Json::parse throws on malformed text; the exception is turned into a store error here so that
  // callers only have a Status to check.
  try {
    out = Json::parse(r.getText(i));
  } catch (const std::exception& e) {
    return fail(Error::store(e.what()));
  }
  return ok();
}

Status FieldTraits<Time>::fromJson(const Json& j, std::string_view key, Time& out) {
  // A JSON null is accepted but leaves `out` untouched, whereas a NULL cell in read resets it to
  // Time().
  if (j.is_null()) return ok();
  if (!j.is_string()) return fail(jsonTypeError(j, key, "time"));
  const auto& text = j.get_ref<const std::string&>();
  auto t = Time::parseRFC3339(text);
  if (!t) return fail(Error(fmt::format("parsing time {:?} as RFC 3339 failed", text)));
  out = *t;
  return ok();
}

std::string newRandomUuid() {
  auto id = security::newUUIDv4();
  if (!id) log::fatal("no secure random source: {}", id.error().message());
  return *id;
}

std::string newUuid() {
  // A random version-4 id whose first 48 bits are the time of its making in milliseconds
  // since 1970: ids made one after the other share their first digits, so each new row
  // lands on the same last leaf of its table's id index (and of every index that names
  // it, such as a line's order id), instead of on a leaf anywhere in a store of millions of
  // rows that has to be read from the disk and written back. The 74 bits after the time,
  // the version and the variant stay random.
  std::string id = newRandomUuid();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // Twelve hex digits hold exactly 48 bits. The mask keeps the text from growing past twelve, and
  // the zero padding keeps text order equal to time order.
  const std::string stamp = fmt::format("{:012x}", static_cast<uint64_t>(ms) & 0xFFFFFFFFFFFFULL);
  // The stamp goes around the dash at position 8: 0190a1b2c3d4 gives an id starting 0190a1b2-c3d4.
  // The version digit at position 14 is not touched.
  id.replace(0, 8, stamp, 0, 8);
  id.replace(9, 4, stamp, 8, 4);
  return id;
}

std::string camelCase(std::string_view columnName) {
  std::string out;
  bool upper = false;
  for (char c : columnName) {
    if (c == '_') {
      // An underscore raises the next letter only once something has been written, so order_id
      // gives orderId, _id gives id, and a trailing underscore disappears.
      upper = !out.empty();
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::string snakeCase(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (std::isupper(static_cast<unsigned char>(c))) {
      const bool prevLower = i > 0 && (std::islower(static_cast<unsigned char>(name[i - 1])) ||
                                       std::isdigit(static_cast<unsigned char>(name[i - 1])));
      // Splits a run of capitals before its last letter when a lowercase one follows: HTTPServer
      // gives http_server. OrderID gives order_id, because the D has no lowercase letter after it.
      const bool prevUpperNextLower = i > 0 && std::isupper(static_cast<unsigned char>(name[i - 1])) &&
                                      i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1]));
      if (prevLower || prevUpperNextLower) out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

PreloadNode buildPreloadTree(const std::vector<Preload>& paths) {
  PreloadNode root;
  for (const auto& p : paths) {
    PreloadNode* node = &root;
    std::string_view rest = p.path;
    while (!rest.empty()) {
      const size_t dot = rest.find('.');
      std::string part(rest.substr(0, dot));
      // Indexing creates the child on first use and finds it again later, so paths such as Lines
      // and Lines.Product share one Lines node.
      node = &node->children[part];
      rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    // The order belongs to the last part of the path. An empty one does not erase an order set by
    // an earlier path to the same node; a later non-empty one replaces it.
    if (!p.order.empty()) node->order = p.order;
  }
  return root;
}

PreloadNode buildPreloadTree(std::initializer_list<Preload> paths) {
  return buildPreloadTree(std::vector<Preload>(paths));
}

namespace {

// "[a,b,…]", each element written by `write`.
template <class T, class Write>
std::string listText(const std::vector<T>& values, Write write) {
  std::string text = "[";
  for (const auto& v : values) {
    // A size above 1 means an element already follows the bracket, so `write` must append at least
    // one character for each element.
    if (text.size() > 1) text += ',';
    write(text, v);
  }
  text += ']';
  return text;
}

}  // namespace

Value jsonList(const std::vector<Value>& values) {
  // Texts and whole numbers, the keys of every relation, are written straight.
  const bool plain = std::all_of(values.begin(), values.end(), [](const Value& v) {
    return std::holds_alternative<int64_t>(v) || std::holds_alternative<std::string>(v);
  });
  // An empty list counts as plain too and gives [].
  if (plain) {
    return listText(values, [](std::string& text, const Value& v) {
      if (const auto* i = std::get_if<int64_t>(&v))
        jsontext::appendValue(text, *i);
      else
        jsontext::appendString(text, std::get<std::string>(v));
    });
  }
  Json a = Json::array();
  for (const auto& v : values) {
    if (const auto* i = std::get_if<int64_t>(&v))
      a.push_back(*i);
    else if (const auto* d = std::get_if<double>(&v))
      a.push_back(*d);
    else if (std::holds_alternative<Null>(v))
      a.push_back(nullptr);
    else
      a.push_back(keyText(v));
  }
  return a.dump();
}

Value jsonList(const std::vector<std::string>& values) {
  return listText(values, [](std::string& text, const std::string& v) { jsontext::appendString(text, v); });
}

// A single key is compared directly. No keys give an empty JSON array, so the condition matches no
// row, and a lone Null key matches none either, since = NULL is never true in SQL.
Where whereIn(const std::string& column, const std::vector<Value>& keys) {
  if (keys.size() == 1) {
    const Value& k = keys.front();
    const bool plain = std::holds_alternative<int64_t>(k) || std::holds_alternative<double>(k) ||
                       std::holds_alternative<Null>(k) || std::holds_alternative<std::string>(k);
    // Other kinds of value go through keyText, as they do in jsonList, so one key and many keys
    // are compared in the same form.
    return Where{column + " = ?", {plain ? k : Value(keyText(k))}};
  }
  // With one parameter for the whole list, the statement text stays the same for any number of
  // keys and SQLite's limit on bound parameters is not reached.
  return Where{column + " IN (SELECT value FROM json_each(?))", {jsonList(keys)}};
}

Where whereIn(const std::string& column, const std::vector<std::string>& keys) {
  if (keys.size() == 1) return Where{column + " = ?", {Value(keys.front())}};
  return Where{column + " IN (SELECT value FROM json_each(?))", {jsonList(keys)}};
}

namespace detail {
std::string whereClause(const std::string& userWhere, const std::string& scope) {
  if (userWhere.empty() && scope.empty()) return {};
  if (userWhere.empty()) return " WHERE " + scope;
  if (scope.empty()) return " WHERE " + userWhere;
  // The brackets keep an OR in the caller's condition from escaping the scope: without them, a OR
  // b AND scope would let rows matching a through unscoped. The scope itself gets no brackets, so
  // it must not contain a bare OR.
  return " WHERE (" + userWhere + ") AND " + scope;
}
}  // namespace detail

// The result points into `columns` and is valid only while that vector is unchanged.
const ColumnSchema* TableSchema::column(std::string_view n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

// autoMigrate compares this text, from the first bracket on, with what SQLite stored for the
// table. Any change in spacing, order or wording here therefore makes every existing table differ
// and be rebuilt.
std::string TableSchema::createSql(const std::vector<ForeignKeySchema>& foreignKeys) const {
  std::string sql = "CREATE TABLE `" + name + "` (";
  bool firstPart = true;
  auto part = [&](const std::string& p) {
    if (!firstPart) sql += ',';
    firstPart = false;
    sql += p;
  };
  for (const auto& c : columns) {
    std::string d = "`" + c.name + "` " + c.sqlType;
    if (c.notNull) d += " NOT NULL";
    if (!c.defaultSql.empty()) d += " DEFAULT " + c.defaultSql;
    part(d);
  }
  // SQLite's grammar wants table constraints after all the column definitions, hence the key,
  // foreign keys and checks come last.
  if (!primaryKey.empty()) part("PRIMARY KEY (`" + primaryKey + "`)");
  for (const auto& fk : foreignKeys)
    part("CONSTRAINT `" + fk.name + "` FOREIGN KEY (`" + fk.column + "`) REFERENCES `" + fk.targetTable + "`(`" +
         fk.targetColumn + "`)");
  for (const auto& c : columns)
    if (!c.check.empty()) part("CONSTRAINT `" + c.checkName + "` CHECK (" + c.check + ")");
  sql += ")";
  return sql;
}

namespace {
thread_local RepeatedRecordsJson* t_repeated = nullptr;
}  // namespace

// Each object remembers the one it covers and its destructor puts that back, so objects must end
// in reverse order of creation, on the thread that made them.
RepeatedRecordsJson::RepeatedRecordsJson() : outer_(t_repeated) { t_repeated = this; }
RepeatedRecordsJson::~RepeatedRecordsJson() { t_repeated = outer_; }
RepeatedRecordsJson* RepeatedRecordsJson::current() { return t_repeated; }

const std::string* RepeatedRecordsJson::find(const void* relation, const std::string& key) const {
  const auto byRelation = texts_.find(relation);
  if (byRelation == texts_.end()) return nullptr;
  const auto text = byRelation->second.find(key);
  return text == byRelation->second.end() ? nullptr : &text->second;
}

void RepeatedRecordsJson::keep(const void* relation, const std::string& key, std::string_view text) {
  // The first text kept for a key stays; a later one for the same relation and key is ignored.
  // Relations are told apart by address alone.
  texts_[relation].try_emplace(key, text);
}

}  // namespace norvale::db
