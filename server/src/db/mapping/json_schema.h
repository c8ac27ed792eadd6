#pragma once
// Record mapping, API schemas: the OpenAPI 2.0 schema of a declared record's JSON form, of
// a view and of a member's value, from the declarations alone. In an answer, a key that is
// always written is required; a value that can be written as null is marked "x-nullable"
// (an empty optional written with JsonMode::Always, a relation not loaded or not there);
// the records a record holds (columns of a record type, relations, the lists of a view)
// are references to their own definitions, which the caller names (SchemaRefs).

#include <string>
#include <vector>

#include "db/mapping/field_traits.h"
#include "db/mapping/table.h"

namespace norvale::db {

// What a definition describes: an answer's record, whose keys always written are required,
// or a request body, none of whose keys is.
enum class SchemaUse { Answer, Request };

// Names the definitions that a schema refers to.
class SchemaRefs {
 public:
  virtual ~SchemaRefs() = default;
  // "#/definitions/<name>" of the definition of the record, or of the view.
  virtual std::string refTo(const TableSchema& record, SchemaUse use) = 0;
  virtual std::string refTo(const ViewSchema& view, SchemaUse use) = 0;
};

// A view of a record (mapping/json.h) as the API document sees it.
class ViewSchema {
 public:
  virtual ~ViewSchema() = default;
  virtual const std::string& name() const = 0;
  virtual Json definition(SchemaUse use, SchemaRefs& refs) const = 0;
};

// {"$ref": ref}; or, nullable, {"allOf": [{"$ref": ref}], "x-nullable": true}, since a
// reference takes no other keys beside it.
Json refSchema(const std::string& ref, bool nullable);

// Refers to each record and view under its own name (definitionName; a view: "dto." and
// its name).
class OwnNames final : public SchemaRefs {
 public:
  std::string refTo(const TableSchema& record, SchemaUse use) override;
  std::string refTo(const ViewSchema& view, SchemaUse use) override;
};

// The schema of a value of `shape`: its type and format, a reference for a record or a
// view, an array's items, an object's members; marked nullable when `nullable`.
Json valueSchema(const JsonShape& shape, bool nullable, SchemaUse use, SchemaRefs& refs);

// {"type": "object", "required": [...], "properties": {...}}; no "required" when none is.
Json objectSchema(Json properties, const std::vector<std::string>& required);

// The definition of the record's JSON form: its columns, relations and derived figures
// that are part of it, in declaration order.
Json recordDefinition(const TableSchema& record, SchemaUse use, SchemaRefs& refs);

// The name a record's definition has when nothing names it otherwise: "model.<Record>"
// for a stored record, "dto.<Record>" for a shape of a request or an answer.
std::string definitionName(const TableSchema& record);

}  // namespace norvale::db
