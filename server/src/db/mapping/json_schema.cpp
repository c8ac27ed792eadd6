/*
 * Turns record, view and member declarations into schema JSON. recordDefinition walks a record's
 * JSON order and hands each column that has a shape to valueSchema, which recurses into array
 * items and object values but stops at a record or view and writes a reference. Records that hold
 * each other therefore do not recurse here. The SchemaRefs passed down picks the names, so
 * definitions have to be published under the names it returns.
 */
#include "db/mapping/json_schema.h"

namespace norvale::db {

Json refSchema(const std::string& ref, bool nullable) {
  if (!nullable) return {{"$ref", ref}};
  return {{"allOf", Json::array({{{"$ref", ref}}})}, {"x-nullable", true}};
}

Json valueSchema(const JsonShape& shape, bool nullable, SchemaUse use, SchemaRefs& refs) {
  // Record and view come before the type: a ViewedList row has type "object" as well as a view,
  // and would otherwise come out as an open object.
  if (shape.record) return refSchema(refs.refTo(shape.record(), use), nullable);
  if (shape.view) return refSchema(refs.refTo(shape.view(), use), nullable);
  Json s = Json::object();
  s["type"] = std::string(shape.type);
  if (!shape.format.empty()) s["format"] = std::string(shape.format);
  if (shape.type == "array") {
    // An array of a type without elements of its own: of values of any kind would be
    // truer, but the format has no such type; none of the records has one.
    s["items"] = shape.items ? valueSchema(*shape.items, shape.items->nullable, use, refs)
                             : Json{{"type", "object"}, {"additionalProperties", true}};
  } else if (shape.type == "object") {
    // The values use their own nullability; the `nullable` argument marks only the object itself.
    s["additionalProperties"] =
        shape.values ? valueSchema(*shape.values, shape.values->nullable, use, refs) : Json(true);
  }
  if (nullable) s["x-nullable"] = true;
  return s;
}

Json objectSchema(Json properties, const std::vector<std::string>& required) {
  Json s = {{"type", "object"}};
  // The format does not allow an empty "required" list.
  if (!required.empty()) s["required"] = required;
  s["properties"] = std::move(properties);
  return s;
}

Json recordDefinition(const TableSchema& record, SchemaUse use, SchemaRefs& refs) {
  Json properties = Json::object();
  std::vector<std::string> required;
  auto property = [&](const std::string& key, Json schema, bool alwaysWritten) {
    properties[key] = std::move(schema);
    if (alwaysWritten && use == SchemaUse::Answer) required.push_back(key);
  };
  // The slot decides which vector idx points into: columns, relations or derived.
  for (const auto& [slot, idx] : record.jsonOrder) {
    switch (slot) {
      case TableSchema::JsonSlot::Column: {
        const ColumnSchema& c = record.columns[idx];
        if (c.jsonMode == JsonMode::Never) break;
        const bool always = c.jsonMode == JsonMode::Always;
        // Only mode Always can give "x-nullable"; in another mode a nullable shape is left
        // unmarked.
        Json schema =
            c.shape ? valueSchema(*c.shape, always && c.shape->nullable, use, refs) : Json{{"type", c.jsonType}};
        property(c.jsonKey, std::move(schema), always || c.alwaysWritten);
        break;
      }
      case TableSchema::JsonSlot::Relation: {
        const RelationSchema& r = record.relations[idx];
        if (r.jsonMode == JsonMode::Never) break;
        // Written always, a relation is null where it was not loaded (or, of one record,
        // where there is none); else it is left out then, and when it is an empty list.
        const bool always = r.jsonMode == JsonMode::Always;
        const std::string ref = refs.refTo(r.target(), use);
        Json schema;
        if (r.kind == RelationKind::HasMany) {
          schema = {{"type", "array"}, {"items", {{"$ref", ref}}}};
          // An array takes the mark beside its type, while a single reference needs the wrapper
          // from refSchema.
          if (always) schema["x-nullable"] = true;
        } else {
          schema = refSchema(ref, always);
        }
        property(r.jsonKey, std::move(schema), always);
        break;
      }
      case TableSchema::JsonSlot::Derived: {
        const DerivedSchema& d = record.derived[idx];
        Json schema = {{"type", d.jsonType}};
        if (!d.description.empty()) schema["description"] = d.description;
        property(d.jsonKey, std::move(schema), true);
        break;
      }
    }
  }
  return objectSchema(std::move(properties), required);
}

std::string definitionName(const TableSchema& record) {
  // An empty table name marks a shape: recordName "User" gives "dto.User" without a table and
  // "model.User" with one.
  return (record.name.empty() ? "dto." : "model.") + record.recordName;
}

std::string OwnNames::refTo(const TableSchema& record, SchemaUse) { return "#/definitions/" + definitionName(record); }
// Views share the "dto." prefix with records that have no table, so their names must differ.
std::string OwnNames::refTo(const ViewSchema& view, SchemaUse) { return "#/definitions/dto." + view.name(); }

}  // namespace norvale::db
