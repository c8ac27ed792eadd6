#pragma once
// What the client screen benchmarks share: reading a numeric option, timing in milliseconds,
// waiting on the event loop, and the median and worst of a series.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_stats.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "support/client_helpers.h"
#include "support/test_server.h"

namespace norvale::bench {

// The value after `name` on the command line, else `fallback`.
inline int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], name) == 0) return QByteArray(argv[i + 1]).toInt();
  }
  return fallback;
}

inline double elapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Waits, handling events, until `done` holds; false after `timeoutMs`. The deletions asked for
// are handed out on each turn, as a running exec() does (and QTest::qWait): without them screens
// and panels closed before would stay on the window and be painted with every frame.
template <class F>
bool waitUntil(F done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// The client's boxes in a temporary folder set up as a grocery in AED, and the real server with
// the owner signed in on the client.
class SignedInStore {
 public:
  // False, having said why, when the server did not start or the sign-in failed.
  bool start() {
    DB::open(boxes_.path());
    DB::configs().putAll({{"shop_type", "grocery"}, {"branch_currency", "AED"}, {"currency_multiplier", "100"}});
    MainDB::forgetCachedMoney();
    if (!server.start()) {
      std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.error()));
      return false;
    }
    if (!test::run(AuthRepository::instance().login(QStringLiteral("1111"), test::DemoStaff::ownerId))) {
      std::fprintf(stderr, "owner sign-in failed\n");
      return false;
    }
    MainDB::setCurrentUserId(test::DemoStaff::ownerId);
    return true;
  }

  test::TestServer server;

 private:
  QTemporaryDir boxes_;
};

struct Stats {
  QList<double> ms;
  void add(double v) { ms.append(v); }
  double median() const { return bench::median({ms.begin(), ms.end()}); }
  double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

}  // namespace norvale::bench
