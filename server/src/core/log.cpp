/*
 * Stamps each log message with the local time and hands it, under one mutex, to standard error or
 * to the sink a test installed.
 */
#include "core/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace norvale::log {
namespace {
std::mutex g_mutex;
Sink g_sink = nullptr;
void* g_context = nullptr;

std::string prefixNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}
}  // namespace

void line(std::string_view message) {
  std::string text = prefixNow();
  text.append(message);
  std::lock_guard lock(g_mutex);
  // The sink gets the text without a newline and runs with the mutex held, so it must not log or
  // change the sink itself.
  if (g_sink) {
    g_sink(text, g_context);
    return;
  }
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void fatalLine(std::string_view message) {
  line(message);
  std::exit(1);
}

void setSinkForTests(Sink sink, void* context) {
  std::lock_guard lock(g_mutex);
  g_sink = sink;
  g_context = context;
}

}  // namespace norvale::log
