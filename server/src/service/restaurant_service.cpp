/*
 * Manages the tables of a restaurant and the sections they stand in, as a thin layer over the
 * table repository. Operations look up the configured account at call time and pass it to the
 * repository, so a changed licence takes effect on the next call. Creating copies the request into
 * a new record and fills in a few defaults; updating loads the stored record, lays the given
 * fields over it and writes it back. The shapes at the top name the JSON keys of the requests.
 */
#include "service/restaurant_service.h"

#include "config/config_store.h"

namespace norvale::service {

const db::Shape<CreateTableSectionRequest>& describe(db::Tag<CreateTableSectionRequest>) {
  using R = CreateTableSectionRequest;
  static const db::Shape<R> t{"",
                              "CreateTableSectionRequest",
                              {db::field("name", &R::name), db::field("description", &R::description),
                               db::field("displayOrder", &R::displayOrder), db::field("isActive", &R::isActive),
                               db::field("color", &R::color)}};
  return t;
}

// Has the keys of the create form, but its members are optionals, which lets UpdateSection tell a
// field that was not sent from one sent as empty, 0 or false.
const db::Shape<UpdateTableSectionRequest>& describe(db::Tag<UpdateTableSectionRequest>) {
  using R = UpdateTableSectionRequest;
  static const db::Shape<R> t{"",
                              "UpdateTableSectionRequest",
                              {db::field("name", &R::name), db::field("description", &R::description),
                               db::field("displayOrder", &R::displayOrder), db::field("isActive", &R::isActive),
                               db::field("color", &R::color)}};
  return t;
}

// Status and shape may be empty; CreateTable then puts its defaults in.
const db::Shape<CreateTableRequest>& describe(db::Tag<CreateTableRequest>) {
  using R = CreateTableRequest;
  static const db::Shape<R> t{
      "",
      "CreateTableRequest",
      {db::field("tableNumber", &R::tableNumber), db::field("name", &R::name), db::field("sectionId", &R::sectionId),
       db::field("capacity", &R::capacity), db::field("status", &R::status), db::field("isActive", &R::isActive),
       db::field("x", &R::x), db::field("y", &R::y), db::field("shape", &R::shape)}};
  return t;
}

const db::Shape<UpdateTableRequest>& describe(db::Tag<UpdateTableRequest>) {
  using R = UpdateTableRequest;
  static const db::Shape<R> t{
      "",
      "UpdateTableRequest",
      {db::field("tableNumber", &R::tableNumber), db::field("name", &R::name), db::field("sectionId", &R::sectionId),
       db::field("capacity", &R::capacity), db::field("status", &R::status), db::field("isActive", &R::isActive),
       db::field("x", &R::x), db::field("y", &R::y), db::field("shape", &R::shape)}};
  return t;
}

namespace {

// The account every operation works on: the configuration store's (0 while none is set).
int64_t account() { return config::GetLicenseID().value_or(0); }

// Tests whether a value is present, not whether it is true: an isActive holding false overwrites a
// stored true, and an empty optional leaves the field alone.
template <class T>
void replaceIfGiven(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

// For fields that are optional themselves. The overload above cannot match them, as T would have
// to be both the optional and its content. A given value leaves the field set; an absent one keeps
// the stored state, so this overload never turns a set field back to null.
template <class T>
void replaceIfGiven(std::optional<T>& field, const std::optional<T>& value) {
  if (value) field = *value;
}

class restaurantService final : public RestaurantService {
 public:
  restaurantService(repository::TableRepository& repo, db::Db db) : repo_(repo), db_(db) {}

  Result<model::TableSection> CreateSection(const CreateTableSectionRequest& req) override {
    model::TableSection section;
    section.name = req.name;
    section.description = req.description;
    section.displayOrder = req.displayOrder;
    section.isActive = req.isActive;
    section.color = req.color;
    NV_TRY(repo_.CreateSection(account(), section));
    return section;
  }

  // Unlike a section, a table gets defaults, for status and shape; the other fields go to the
  // repository as given.
  Result<model::Table> CreateTable(const CreateTableRequest& req) override {
    model::Table table;
    table.tableNumber = req.tableNumber;
    table.name = req.name;
    table.sectionId = req.sectionId;
    table.capacity = req.capacity;
    table.status = req.status.empty() ? std::string(TableAvailable) : req.status;
    table.isActive = req.isActive;
    table.x = req.x;
    table.y = req.y;
    table.shape = req.shape.empty() ? std::string("rectangle") : req.shape;
    NV_TRY(repo_.CreateTable(account(), table));
    return table;
  }

  Status DeleteSection(const std::string& sectionId) override { return repo_.DeleteSection(account(), sectionId); }

  Status DeleteTable(const std::string& tableId) override { return repo_.DeleteTable(account(), tableId); }

  Result<model::TableSection> GetSectionByID(const std::string& sectionId) override {
    return repo_.GetSectionByID(account(), sectionId);
  }

  Result<std::vector<model::TableSection>> GetSections() override { return repo_.GetSections(account()); }

  Result<model::Table> GetTableByID(const std::string& tableId) override {
    return repo_.GetTableByID(account(), tableId);
  }

  Result<std::vector<model::Table>> GetTables(const std::optional<std::string>& sectionId) override {
    return repo_.GetTables(account(), sectionId);
  }

  // Overlays the request on the stored section and returns the merged record. The account is read
  // once, so that load and write use the same one even if the configuration changes in between.
  Result<model::TableSection> UpdateSection(const std::string& sectionId,
                                            const UpdateTableSectionRequest& req) override {
    const int64_t licenseId = account();
    // Has to come first: fields missing from the request keep the values loaded here. A failed
    // lookup returns at this point, before anything is written.
    NV_ASSIGN_OR_RETURN(model::TableSection section, repo_.GetSectionByID(licenseId, sectionId));
    replaceIfGiven(section.name, req.name);
    replaceIfGiven(section.description, req.description);
    replaceIfGiven(section.displayOrder, req.displayOrder);
    replaceIfGiven(section.isActive, req.isActive);
    replaceIfGiven(section.color, req.color);
    NV_TRY(repo_.UpdateSection(licenseId, section));
    return section;
  }

  // Works like UpdateSection. The defaults of CreateTable do not apply: a status or shape given as
  // an empty string replaces the stored one.
  Result<model::Table> UpdateTable(const std::string& tableId, const UpdateTableRequest& req) override {
    const int64_t licenseId = account();
    NV_ASSIGN_OR_RETURN(model::Table table, repo_.GetTableByID(licenseId, tableId));
    replaceIfGiven(table.tableNumber, req.tableNumber);
    replaceIfGiven(table.name, req.name);
    replaceIfGiven(table.sectionId, req.sectionId);
    replaceIfGiven(table.capacity, req.capacity);
    replaceIfGiven(table.status, req.status);
    replaceIfGiven(table.isActive, req.isActive);
    replaceIfGiven(table.x, req.x);
    replaceIfGiven(table.y, req.y);
    replaceIfGiven(table.shape, req.shape);
    NV_TRY(repo_.UpdateTable(licenseId, table));
    return table;
  }

  // Changes the status without loading the table first, so the caller gets only success or an
  // error and not the updated record.
  Status UpdateTableStatus(const std::string& tableId, const std::string& status) override {
    return repo_.UpdateTableStatus(account(), tableId, status);
  }

 private:
  // Held by reference and not owned; the repository must outlive the service.
  repository::TableRepository& repo_;
  [[maybe_unused]] db::Db db_;
};

}  // namespace

// The caller owns the service returned. The class sits in an unnamed namespace, so other source
// files can create it only through this function.
std::unique_ptr<RestaurantService> NewRestaurantService(repository::TableRepository& repo, db::Db db) {
  return std::make_unique<restaurantService>(repo, db);
}

}  // namespace norvale::service
