/*
 * Turns stored audit rows into the records the API answers with, and gives those records their
 * JSON keys. Each describe overload pairs keys with members, its tag argument serving only to
 * select the overload. toAuditLogEntry fills an entry from a row, and addAuditDefinitions
 * registers both shapes for the API document.
 */
#include "api/dto/audit_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::JsonMode;

const db::Shape<AuditLogEntry>& describe(db::Tag<AuditLogEntry>) {
  // Built once, on the first call, and kept for the life of the program, so the returned reference
  // stays valid. The quoted text is the key clients see; changing it changes the API.
  static const db::Shape<AuditLogEntry> t{
      "",
      "AuditLogEntry",
      {db::field("id", &AuditLogEntry::id), db::field("licenseId", &AuditLogEntry::licenseId),
       db::field("staffId", &AuditLogEntry::staffId), db::field("action", &AuditLogEntry::action),
       db::field("resource", &AuditLogEntry::resource),
       db::field("resourceId", &AuditLogEntry::resourceId, JsonMode::OmitEmpty),
       db::field("route", &AuditLogEntry::route), db::field("method", &AuditLogEntry::method),
       db::field("statusCode", &AuditLogEntry::statusCode), db::field("success", &AuditLogEntry::success),
       db::field("metadata", &AuditLogEntry::metadata, JsonMode::OmitEmpty),
       db::field("createdAt", &AuditLogEntry::createdAt)}};
  return t;
}

const db::Shape<AuditLogListResponse>& describe(db::Tag<AuditLogListResponse>) {
  static const db::Shape<AuditLogListResponse> t{
      "",
      "AuditLogListResponse",
      {db::field("items", &AuditLogListResponse::items), db::field("total", &AuditLogListResponse::total),
       db::field("limit", &AuditLogListResponse::limit), db::field("offset", &AuditLogListResponse::offset)}};
  return t;
}

AuditLogEntry toAuditLogEntry(const model::AuditLog& row) {
  AuditLogEntry e;
  e.id = row.id;
  e.licenseId = row.licenseId;
  e.staffId = row.staffId;
  e.action = row.action;
  e.resource = row.resource;
  e.resourceId = row.resourceId;
  e.route = row.route;
  e.method = row.method;
  e.statusCode = row.statusCode;
  e.success = row.success;
  if (!row.metadata.empty()) {
    // The last argument turns exceptions off, so text that is not valid JSON comes back as a
    // discarded value instead of throwing. {"a":1} is moved into the entry as an object, while
    // {"a": leaves the metadata null.
    db::Json parsed = db::Json::parse(row.metadata.bytes, nullptr, false);
    if (!parsed.is_discarded()) e.metadata = std::move(parsed);
  }
  e.createdAt = row.createdAt;
  return e;
}

void addAuditDefinitions() {
  addDefinition<AuditLogEntry>("dto.AuditLogEntry");
  addDefinition<AuditLogListResponse>("dto.AuditLogListResponse");
}

}  // namespace norvale::dto
