#pragma once
// API-document definitions of records, request and answer shapes and views, taken from
// their declarations so the document follows them: which keys an answer always carries,
// which values can be null, and the records each holds (mapping/json_schema.h).
//
// Each is registered under its name and written when the document is, so a definition
// refers to the records it holds by the names they were registered under, whatever the
// order of registration; a record or view that nobody registered but that another holds is
// added under a name of its own (db::definitionName; a view: "dto." and its name).

#include <functional>
#include <string>

#include "db/orm.h"
#include "docs/openapi.h"

namespace norvale::dto {

// Adds a definition to the API document under `name`.
void addDefinition(const std::string& name, const db::TableSchema& record, db::SchemaUse use);
void addDefinition(const std::string& name, const db::ViewSchema& view, db::SchemaUse use);
// The definition of an answer that a handler builds itself: `make` writes it, naming the
// records it holds through `refs`.
void addDefinition(const std::string& name, std::function<db::Json(db::SchemaRefs& refs)> make);

// The record as an answer carries it ("model.Order").
template <class R>
void addDefinition(const std::string& name) {
  addDefinition(name, db::tableOf<R>(), db::SchemaUse::Answer);
}
// The record as a request body: no key is required.
template <class R>
void addRequestDefinition(const std::string& name) {
  addDefinition(name, db::tableOf<R>(), db::SchemaUse::Request);
}

}  // namespace norvale::dto
