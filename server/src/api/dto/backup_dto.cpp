/*
 * Registers the API-document definitions of the backup answers. Two come straight from record
 * tables; the others are written by functions that run each time the document is written, not when
 * they are registered here. Those functions ask refs for the name of a record they hold, so links
 * follow the registered names.
 */
#include "api/dto/backup_dto.h"

#include "api/dto/doc_schema.h"
#include "service/backup_service.h"

namespace norvale::dto {

using db::Json;
using db::SchemaUse;

void addBackupDefinitions() {
  // References to this record look it up by its table, so they resolve to the name given here.
  addDefinition<cloud::BackupArtifact>("dto.BackupArtifactInfo");
  addDefinition<service::BackupRunResult>("dto.ManualBackupResponse");
  // The answers the backup handler builds itself.
  auto artifact = [](db::SchemaRefs& refs) {
    return refs.refTo(db::tableOf<cloud::BackupArtifact>(), SchemaUse::Answer);
  };
  // The lambda copies artifact instead of referring to it, since it is called after this function
  // has returned and its locals are gone.
  addDefinition("dto.BackupListResponse", [artifact](db::SchemaRefs& refs) {
    return db::objectSchema({{"items", {{"type", "array"}, {"items", {{"$ref", artifact(refs)}}}}}}, {"items"});
  });
  // The newest backup itself, or {"item": null} when there is none: the backup's keys, or
  // that one.
  addDefinition("dto.LatestBackupResponse", [](db::SchemaRefs& refs) {
    // Request use is deliberate although this is an answer: it makes no key required. With Answer
    // use the definition would demand the backup's keys, which {"item": null} does not have.
    Json d = db::recordDefinition(db::tableOf<cloud::BackupArtifact>(), SchemaUse::Request, refs);
    d["description"] = "The newest backup, or, when there is none, the one member item, null";
    d["properties"]["item"] = {
        {"type", "object"}, {"x-nullable", true}, {"description", "Only when there is no backup: null"}};
    return d;
  });
  // Builds the schema of a text value. The x-nullable mark is added only on request, so values
  // that are never null carry no such key.
  auto text = [](const char* description, bool nullable = false) {
    Json t = {{"type", "string"}, {"description", description}};
    if (nullable) t["x-nullable"] = true;
    return t;
  };
  addDefinition("dto.BackupLastRun", [text](db::SchemaRefs& refs) {
    const std::string result = refs.refTo(db::tableOf<service::BackupRunResult>(), SchemaUse::Answer);
    return db::objectSchema({{"trigger", text("manual or scheduled")},
                             {"startedAt", text("RFC 3339 in UTC")},
                             {"endedAt", text("RFC 3339 in UTC")},
                             {"status", text("completed or failed")},
                             {"error", text("the error of a failed backup; empty otherwise")},
                             {"result", db::refSchema(result, true)}},
                            {"trigger", "startedAt", "endedAt", "status", "error", "result"});
  });
  // The parameter is unnamed because no record is looked up here. The lastRun link is spelled out
  // instead, so it must stay equal to the name registered for BackupLastRun above.
  addDefinition("dto.BackupStatusResponse", [text](db::SchemaRefs&) {
    return db::objectSchema(
        {{"running", {{"type", "boolean"}}},
         {"trigger", text("of the backup in progress: manual or scheduled; null when none runs", true)},
         {"startedAt", text("of the backup in progress, RFC 3339 in UTC; null when none runs", true)},
         {"step", text("of the backup in progress: preparing, uploading or completing; null when none runs", true)},
         {"lastRun", db::refSchema("#/definitions/dto.BackupLastRun", true)}},
        {"running", "trigger", "startedAt", "step", "lastRun"});
  });
}

}  // namespace norvale::dto
