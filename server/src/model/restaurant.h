#pragma once
// The dining room: sections of the floor and the tables in them.

#include <optional>
#include <string>
#include <vector>

#include "core/box.h"
#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

struct TableSection;

// A dining table. While an in-shop order runs at it, the table names that order.
struct Table {
  std::string id;
  int64_t licenseId = 0;
  std::optional<std::string> sectionId;
  std::string tableNumber;
  int64_t capacity = 0;
  std::string status;  // "available", "occupied", "reserved", "cleaning" (not restricted)
  bool isActive = false;
  double x = 0;
  double y = 0;
  std::string shape;
  std::string name;
  std::optional<std::string> currentOrderId;
  std::optional<Time> occupiedAt;
  std::optional<std::string> occupiedBy;
  Box<TableSection> section;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Table>& describe(db::Tag<Table>);

// An area of the floor that holds tables.
struct TableSection {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> description;
  bool isActive = false;
  int64_t displayOrder = 0;
  std::optional<std::string> color;
  std::optional<std::vector<Table>> tables;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<TableSection>& describe(db::Tag<TableSection>);

}  // namespace norvale::model
