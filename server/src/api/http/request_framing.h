#pragma once
// Where a request ends, read from its head the way the library will read it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvale::api::conn {

// A header value as the library takes it: blanks around it dropped.
std::string_view trimmed(std::string_view v);

// Where a request ends, read from its head as the library will read it: after the head, a
// body of the length it declares or in chunks, for the methods whose body the library reads
// (a request that declares neither has none: see the server's pre-routing).
struct Framing {
  enum class Body { None, Length, Chunked, UntilClose };
  size_t headScanned = 0;  // how much was searched for the head's end
  size_t headLength = 0;   // 0 while the head is not whole
  Body body = Body::None;
  uint64_t length = 0;  // of a body with a declared length
  bool expectsContinue = false;
  // Chunks: where the next size line begins (from the request's start), the data so far,
  // and whether the last chunk came (its trailer lines follow).
  size_t chunkAt = 0;
  uint64_t chunked = 0;
  bool trailers = false;
  bool whole = false;  // found whole: the scan is not run again

  void readHead(std::string_view head);
};

}  // namespace norvale::api::conn
