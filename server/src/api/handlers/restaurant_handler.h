#pragma once
// The table and section routes. Unlike most routes, these answer every service or
// store failure with 500 and the error's own text; the single reads answer any
// failure with 404 "Section not found" or "Table not found".

#include <memory>

#include "api/http/context.h"
#include "service/restaurant_service.h"

namespace norvale::api::handlers {

class RestaurantHandler {
 public:
  explicit RestaurantHandler(service::RestaurantService& service) : service_(service) {}

  // GET /v1/tables/sections: 200 the sections by display order, each with its tables.
  void GetSections(Ctx& ctx);
  // POST /v1/tables/sections: 201 the new section; 400 "Invalid request body".
  void CreateSection(Ctx& ctx);
  // GET /v1/tables/sections/:id: 200 the section with its tables; 404 "Section not found".
  void GetSectionByID(Ctx& ctx);
  // PUT /v1/tables/sections/:id: 200 the saved section; 400 "Invalid request body"
  // (checked before anything is read); 500 "record not found" for an unknown id.
  void UpdateSection(Ctx& ctx);
  // DELETE /v1/tables/sections/:id: 200 {"message": "Section deleted successfully"}.
  void DeleteSection(Ctx& ctx);
  // GET /v1/tables?sectionId=: 200 every table, or the section's (an empty value: all).
  void GetTables(Ctx& ctx);
  // POST /v1/tables: 201 the new table; 400 "Invalid request body".
  void CreateTable(Ctx& ctx);
  // GET /v1/tables/:id: 200 the table; 404 "Table not found".
  void GetTableByID(Ctx& ctx);
  // PUT /v1/tables/:id: 200 the saved table; 400 "Invalid request body" (checked
  // before anything is read); 500 "record not found" for an unknown id.
  void UpdateTable(Ctx& ctx);
  // DELETE /v1/tables/:id: 200 {"message": "Table deleted successfully"}.
  void DeleteTable(Ctx& ctx);

 private:
  service::RestaurantService& service_;
};

std::unique_ptr<RestaurantHandler> NewRestaurantHandler(service::RestaurantService& service);

}  // namespace norvale::api::handlers
