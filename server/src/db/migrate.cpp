#include "db/migrate.h"

#include <algorithm>

namespace norvale::db {
namespace {

struct ExistingColumn {
  std::string name;
  std::string type;
};

Result<std::optional<std::string>> storedSql(Db db, std::string_view type, const std::string& name) {
  std::optional<std::string> sql;
  NV_TRY(
      db.query("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", params(type, name), [&](Row& r) -> Status {
        sql = r.getText(0);
        return ok();
      }));
  return sql;
}

Result<std::vector<ExistingColumn>> existingColumns(Db db, const std::string& table) {
  std::vector<ExistingColumn> cols;
  NV_TRY(db.query("SELECT name, type FROM pragma_table_info(?)", params(table), [&](Row& r) -> Status {
    cols.push_back({r.getText(0), r.getText(1)});
    return ok();
  }));
  return cols;
}

// The part of a CREATE statement after the table name, which is what a rename leaves unchanged.
std::string body(const std::string& createSql) {
  auto p = createSql.find('(');
  return p == std::string::npos ? createSql : createSql.substr(p);
}

Status ensureIndexes(Db db, const TableSchema& t) {
  for (const auto& ix : t.indexes) {
    const std::string want = indexSql(t, ix);
    NV_ASSIGN_OR_RETURN(auto have, storedSql(db, "index", ix.name));
    if (have && *have == want) continue;
    if (have) NV_TRY(db.exec("DROP INDEX `" + ix.name + "`"));
    NV_TRY(db.exec(want));
  }
  return ok();
}

Status rebuild(Db db, const TableSchema& t, const std::vector<ForeignKeySchema>& fks) {
  NV_ASSIGN_OR_RETURN(auto existing, existingColumns(db, t.name));
  // Undeclared columns are kept as they are.
  TableSchema target = t;
  std::vector<std::string> copied;
  for (const auto& e : existing) {
    if (t.column(e.name)) {
      copied.push_back(e.name);
    } else {
      ColumnSchema extra;
      extra.name = e.name;
      extra.sqlType = e.type.empty() ? "text" : e.type;
      target.columns.push_back(extra);
      copied.push_back(e.name);
    }
  }
  const std::string temp = t.name + "__temp";
  target.name = temp;
  // Rows of an older shape may hold NULL where the declaration now says NOT NULL with
  // a default: they take the default rather than fail the copy.
  std::string list, source;
  for (size_t i = 0; i < copied.size(); ++i) {
    const std::string quoted = "`" + copied[i] + "`";
    list += (i ? "," : "") + quoted;
    const ColumnSchema* c = t.column(copied[i]);
    source += (i ? "," : "");
    source += c && c->notNull && !c->defaultSql.empty() ? "COALESCE(" + quoted + "," + c->defaultSql + ")" : quoted;
  }

  NV_TRY(db.exec("DROP TABLE IF EXISTS `" + temp + "`"));
  NV_TRY(db.exec(target.createSql(fks)));
  NV_TRY(db.exec("INSERT INTO `" + temp + "` (" + list + ") SELECT " + source + " FROM `" + t.name + "`"));
  NV_TRY(db.exec("DROP TABLE `" + t.name + "`"));
  // Triggers of other tables that name this one stay as they are: the table is back
  // under its name once renamed.
  NV_TRY(db.exec("PRAGMA legacy_alter_table = ON"));
  auto renamed = db.exec("ALTER TABLE `" + temp + "` RENAME TO `" + t.name + "`");
  NV_TRY(db.exec("PRAGMA legacy_alter_table = OFF"));
  if (!renamed) return fail(renamed.error());
  return ok();
}

}  // namespace

std::string indexSql(const TableSchema& table, const IndexSchema& index) {
  std::string sql = index.unique ? "CREATE UNIQUE INDEX `" : "CREATE INDEX `";
  sql += index.name + "` ON `" + table.name + "`(";
  for (size_t i = 0; i < index.columns.size(); ++i) sql += (i ? ",`" : "`") + index.columns[i] + "`";
  sql += ")";
  for (size_t i = 0; i < index.setColumns.size(); ++i)
    sql += (i ? " AND `" : " WHERE `") + index.setColumns[i] + "` IS NOT NULL";
  return sql;
}

std::vector<ForeignKeySchema> foreignKeysOf(const TableSchema& table, const std::vector<const TableSchema*>& all) {
  std::vector<ForeignKeySchema> out;
  for (const auto& r : table.relations) {
    if (r.kind != RelationKind::BelongsTo || !r.constraint) continue;
    out.push_back({r.constraintName, r.foreignKey, r.target().name, r.references});
  }
  for (const TableSchema* other : all) {
    for (const auto& r : other->relations) {
      if (r.kind == RelationKind::BelongsTo || !r.constraint) continue;
      if (r.target().name != table.name) continue;
      out.push_back({r.constraintName, r.foreignKey, other->name, r.references});
    }
  }
  // A constraint reached twice (a self relation) is declared once.
  std::vector<ForeignKeySchema> unique;
  for (auto& fk : out)
    if (std::none_of(unique.begin(), unique.end(), [&](const ForeignKeySchema& u) { return u.name == fk.name; }))
      unique.push_back(std::move(fk));
  return unique;
}

Status autoMigrate(Db db, const std::vector<const TableSchema*>& which, const std::vector<const TableSchema*>& all) {
  // Rebuilding a table drops and renames it, which must not trip the foreign keys of
  // the rows that point into it; they are checked again once everything is in place.
  bool rebuilt = false;
  for (const TableSchema* t : which) {
    const auto fks = foreignKeysOf(*t, all);
    const std::string want = t->createSql(fks);
    NV_ASSIGN_OR_RETURN(auto have, storedSql(db, "table", t->name));
    if (!have) {
      NV_TRY(db.exec(want));
    } else if (body(*have) != body(want)) {
      if (!rebuilt) {
        NV_TRY(db.exec("PRAGMA foreign_keys = OFF"));
        rebuilt = true;
      }
      auto st = db.Transaction([&](Db tx) { return rebuild(tx, *t, fks); });
      if (!st) {
        (void)db.exec("PRAGMA foreign_keys = ON");
        return st;
      }
    }
    NV_TRY(ensureIndexes(db, *t));
  }
  if (rebuilt) NV_TRY(db.exec("PRAGMA foreign_keys = ON"));
  return ok();
}

}  // namespace norvale::db
