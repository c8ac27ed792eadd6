#pragma once
// A large store for the client's benchmarks: written once by the history seeder into the
// server's data folder and kept in a cache folder, then copied back for each later run. Only
// for the server stopped (TestServer::restartServer), so its files are whole when copied.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/child_process.h"

namespace norvale::bench {

// The store's files (the database and its log) from one folder into another.
inline bool copyStore(const QString& from, const QString& to) {
  const QDir source(from);
  QDir target(to);
  for (const QString& name : target.entryList({QStringLiteral("pos.db*")}, QDir::Files)) target.remove(name);
  for (const QString& name : source.entryList({QStringLiteral("pos.db*")}, QDir::Files)) {
    if (!QFile::copy(source.filePath(name), target.filePath(name))) return false;
  }
  return true;
}

// Runs the history seeder on the store in `dataFolder` with `options`, its output shown as
// it goes; true when it finished well.
inline bool runHistorySeeder(const QString& dataFolder, const QStringList& options) {
  QProcess seed;
  test::endWithThisProcess(seed);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("POS_LOCAL_SECRET_KEY"), QStringLiteral("client-test-machine-key"));
  seed.setProcessEnvironment(env);
  seed.setProcessChannelMode(QProcess::ForwardedChannels);
  seed.start(QStringLiteral(NORVALE_BENCH_SEED_BINARY),
             QStringList{QStringLiteral("--store"), QDir(dataFolder).filePath(QStringLiteral("pos.db"))} + options);
  return seed.waitForFinished(-1) && seed.exitCode() == 0;
}

}  // namespace norvale::bench
