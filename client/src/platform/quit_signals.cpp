/*
 * Carries SIGINT and SIGTERM out of the signal handler through a socket pair: the handler writes a
 * byte, and a notifier on the other end reads it in the event loop and runs the callback. The
 * sockets and the callback are shared by the whole process.
 */
#include "platform/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace norvale {

namespace {

int signalSockets[2] = {-1, -1};

std::function<void()>& callback() {
  static std::function<void()> onRequest;
  return onRequest;
}

// Only async-signal-safe work here: one byte into the socket the UI thread watches.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalSockets[1], &byte, 1);
}

}  // namespace

void handleQuitSignals(std::function<void()> onRequest) {
  callback() = std::move(onRequest);
  // Already installed; the notifier looks the callback up at each request, so replacing it was
  // enough.
  if (signalSockets[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) return;
  auto* notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(signalSockets[0], &byte, 1);
    if (callback()) callback()();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace norvale
