#pragma once
// The two request shapes of a record that is created and edited through the same columns:
// the create body reads into a new record; the edit body is laid over the stored one, an
// absent or null key leaving its field as it is.

#include <string>
#include <vector>

#include "api/dto/doc_schema.h"
#include "db/orm.h"

namespace norvale::dto {

template <class R>
struct RequestViews {
  std::string entity;
  db::View<R> create;
  db::View<R> update;

  RequestViews(std::string name, std::vector<db::ViewEntry<R>> columns)
      : entity(std::move(name)),
        create("Create" + entity + "Request", columns),
        update("Update" + entity + "Request", std::move(columns), db::Nulls::LeaveField) {}

  // Adds both to the API document (dto.Create<entity>Request, dto.Update<entity>Request).
  void document() const {
    addDefinition("dto.Create" + entity + "Request", create, db::SchemaUse::Request);
    addDefinition("dto.Update" + entity + "Request", update, db::SchemaUse::Request);
  }
};

}  // namespace norvale::dto
