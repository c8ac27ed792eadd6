#pragma once
// The sum that wide_sum() takes in SQL, for sums taken in code over rows read from the
// store: the integers of a group added in 128 bits and held to the 64-bit range at the end
// (0 for none), so that no stored row can make a report unreadable. A real value (SQLite's
// result of an overflowing expression) counts as its integer part, held to ±1e30; anything
// else (NULL, or a text that is no number) counts not at all.

#include <cstdint>
#include <limits>

namespace norvale::db {

class WideSum {
 public:
  void addInteger(int64_t v) { total_ += v; }
  void addReal(double v) {
    if (v >= 1e30)
      total_ += static_cast<Wide>(1e30);
    else if (v <= -1e30)
      total_ -= static_cast<Wide>(1e30);
    else if (v == v)
      total_ += static_cast<Wide>(v);
  }
  int64_t value() const {
    constexpr Wide hi = std::numeric_limits<int64_t>::max(), lo = std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(total_ > hi ? hi : total_ < lo ? lo : total_);
  }

 private:
  __extension__ typedef __int128 Wide;
  Wide total_ = 0;  // all zero bytes: no rows yet (SQLite hands the aggregate zeroed memory)
};

}  // namespace norvale::db
