#pragma once
// The server's own log: "YYYY/MM/DD hh:mm:ss message" on standard error.

#include <fmt/format.h>

#include <string_view>

namespace norvale::log {

void line(std::string_view message);
[[noreturn]] void fatalLine(std::string_view message);

// Lets tests capture log lines; pass nullptr to restore standard error.
using Sink = void (*)(std::string_view line, void* context);
void setSinkForTests(Sink sink, void* context);

template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
  line(fmt::format(f, std::forward<Args>(args)...));
}

template <class... Args>
[[noreturn]] void fatal(fmt::format_string<Args...> f, Args&&... args) {
  fatalLine(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace norvale::log
