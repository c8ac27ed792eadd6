#pragma once
// What the client screen benchmarks share: reading a numeric option, the event loop's turns and
// waits (event_loop_probes.h), the client's memory, the owner's sign-in, and the median and
// worst of a series.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_stats.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "event_loop_probes.h"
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

// The client's resident memory (VmRSS), in MB.
inline double rssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

// A few turns of the event loop, for what a screen put up or taken down has asked for.
inline void drain() {
  for (int i = 0; i < 5; ++i) turn();
}

// The owner signed in on the client against `server`; stops the benchmark when refused.
inline void signInOwner(test::TestServer& server) {
  server.useForClient();
  if (!test::run(AuthRepository::instance().login(QStringLiteral("1111"), test::DemoStaff::ownerId)))
    die(QStringLiteral("owner sign-in failed"));
  MainDB::setCurrentUserId(test::DemoStaff::ownerId);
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
