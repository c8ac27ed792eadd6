#pragma once
// Record mapping: every record declares its table once, and the DDL, the migration,
// row reading and writing, the generic operations, preloading of relations and the
// JSON form all come from that one declaration. This header gathers the parts, each in
// mapping/ by its job:
//
//   field_traits.h  how a member type maps to a column, a bound value and JSON
//   table.h         the declaration: table, columns, relations, hooks, builders
//   query.h         conditions and reads
//   write.h         the write verbs, with their soft-deletion rules in one table
//   relations.h     belongs-to / has-one / has-many, preloading, child inserts
//   json.h          the JSON form of records and of request and answer shapes
//
// Conventions kept by every operation:
//  - Rows with a deletion stamp are deleted softly and are invisible to every read,
//    update, delete and preload (unless a query asks for deleted rows).
//  - On insert, a field left at its zero value takes the column's declared default
//    (also in the record in memory) — unless the column carries a check, in which case
//    the value is stored as given so that the check can refuse it.
//  - created_at and updated_at are stamped on insert when empty; updated_at on every update.
//  - Every value reaches SQL as a bound parameter.
//  - Hooks beyond before-create (after-create, before-update, after-delete) run on the
//    handle of the write, in one transaction with it (a savepoint inside an open one).

#include "db/mapping/field_traits.h"
#include "db/mapping/json.h"
#include "db/mapping/query.h"
#include "db/mapping/relations.h"
#include "db/mapping/table.h"
#include "db/mapping/write.h"
