#pragma once
// Every time limit and lifetime of the data layer in one place, with the values the product
// ships with as defaults. Tests shorten them through `timing()`.

#include <chrono>

namespace norvale {

struct Timing {
  // The whole exchange of one request to the local server, until the full answer is read.
  std::chrono::milliseconds linkLimit{20000};
  // One health check of the local server.
  std::chrono::milliseconds healthLimit{5000};
  // An access token that runs out within this margin is renewed before a request.
  std::chrono::seconds refreshMargin{120};
  // Lifetimes of the in-memory copies of the catalogue and staff lists, and of the customer
  // and most-ordered lists.
  std::chrono::seconds catalogueCacheAge{600};
  std::chrono::seconds customerCacheAge{300};
};

// The process-wide values; only tests change them.
Timing& timing();

}  // namespace norvale
