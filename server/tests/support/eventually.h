#pragma once
// Waiting in tests for what another thread or process brings about: true as soon as `done`
// holds, false once `limit` passed (generous, for a loaded build machine) and it still does not.

#include <chrono>
#include <thread>

namespace norvale::testing {

inline constexpr std::chrono::milliseconds kWaitLimit{10000};

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = kWaitLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // between two looks
  }
  return true;
}

}  // namespace norvale::testing
