/*
 * Keeps one process-wide time source that printNow() calls when set, falling back to the system
 * clock when empty.
 */
#include "printing/print_clock.h"

namespace norvale {
namespace {

std::function<QDateTime()>& clock() {
  static std::function<QDateTime()> fixed;
  return fixed;
}

}  // namespace

QDateTime printNow() { return clock() ? clock()() : QDateTime::currentDateTime(); }

void setPrintClock(std::function<QDateTime()> c) { clock() = std::move(c); }

}  // namespace norvale
