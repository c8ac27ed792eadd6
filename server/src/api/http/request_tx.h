#pragma once

#include <string>
#include <vector>

#include "api/http/context.h"
#include "db/store.h"

namespace norvale::api {

// Every change a signed-in member asks for (PUT, POST, PATCH, DELETE) runs in one store
// transaction, from the session's stamp through the handler to the audit row, so the
// request costs one commit, one flush to disk. The handler's own transaction becomes a
// savepoint inside it: a refused change still rolls back alone, while the stamp and the
// audit row of the refusal are kept. The answer leaves only after the commit; a commit
// that fails replaces it with 500.
//
// The paths in `outside` (compared without regard to letter case or a trailing slash)
// run without it: a request that waits on an outside service, or snapshots the whole
// database, must not hold the store's one connection for its whole length.
Handler RequestTransaction(db::Db db, std::vector<std::string> outside = {});

}  // namespace norvale::api
