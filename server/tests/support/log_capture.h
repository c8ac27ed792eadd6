/*
 * Registers itself as the log sink, stores each line it is handed under a mutex, and gives copies
 * to the test.
 */
#pragma once
// Captures the server's log lines while alive.

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace norvale::testing {

class LogCapture {
 public:
  LogCapture() { log::setSinkForTests(&LogCapture::sink, this); }
  ~LogCapture() { log::setSinkForTests(nullptr, nullptr); }

  // Lines without their date and time prefix.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& text) const {
    for (const auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static void sink(std::string_view line, void* self) {
    auto* c = static_cast<LogCapture*>(self);
    std::lock_guard lock(c->mutex_);
    // Drops the first 20 characters, the date and time prefix; a line of 20 or fewer is kept
    // whole, so substr never starts past the end.
    c->lines_.emplace_back(line.size() > 20 ? line.substr(20) : line);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace norvale::testing
