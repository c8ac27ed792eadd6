#pragma once

#include "api/http/context.h"
#include "db/store.h"

namespace norvale::api {

// Every change a signed-in member asks for (PUT, POST, PATCH, DELETE) runs in one store
// transaction, from the session's stamp through the handler to the audit row, so the
// request costs one commit, one flush to disk. The handler's own transaction becomes a
// savepoint inside it: a refused change still rolls back alone, while the stamp and the
// audit row of the refusal are kept. The answer leaves only after the commit; a commit
// that fails replaces it with 500.
Handler RequestTransaction(db::Db db);

}  // namespace norvale::api
