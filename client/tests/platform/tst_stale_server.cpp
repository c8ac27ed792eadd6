#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/stale_server.h"
#include "support/child_process.h"
#include "support/programs.h"
#include "support/test_main.h"

using namespace std::chrono_literals;
using norvale::test::ChildProcess;

namespace {

// A socket table as the kernel writes it: a listener on 127.0.0.1:3171 (inode 1001), a connection
// on that port, a listener on 31710, and an IPv6 listener on [::]:3171 (inode 3003).
constexpr char kTcpTable[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:0C63 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1001 1 0 100 0 0 10 0\n"
    "   1: 0100007F:0C63 0100007F:A2B4 01 00000000:00000000 00:00000000 00000000     0        0 1002 1 0 20 4 30 10 "
    "-1\n"
    "   2: 0100007F:7BDE 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1003 1 0 100 0 0 10 0\n"
    "   3: 0100007F:0C63 00000000:0000 0A 00000000:00000000\n";
constexpr char kTcp6Table[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:0C63 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000     0        0 3003 1 0 100 0 0 10 0\n";

}  // namespace

class TstStaleServer : public QObject {
  Q_OBJECT

 private slots:
  void readsListenersFromTheSocketTables_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<quint64>>("inodes");
    // The connection (state 01), port 31710 and the short line are not listeners on 3171.
    QTest::newRow("ipv4 listener among others") << QByteArray(kTcpTable) << 3171 << QList<quint64>{1001};
    QTest::newRow("the other port") << QByteArray(kTcpTable) << 31710 << QList<quint64>{1003};
    QTest::newRow("ipv6 listener") << QByteArray(kTcp6Table) << 3171 << QList<quint64>{3003};
    QTest::newRow("no listener") << QByteArray(kTcpTable) << 8080 << QList<quint64>{};
    QTest::newRow("empty table") << QByteArray() << 3171 << QList<quint64>{};
  }
  void readsListenersFromTheSocketTables() {
    QFETCH(QByteArray, table);
    QFETCH(int, port);
    QFETCH(QList<quint64>, inodes);
    QCOMPARE(norvale::listeningSocketInodes(table, static_cast<quint16>(port)), inodes);
  }

  // The server program, copied where the client would run it, is found on its port and ended.
  void endsTheServerProgramOnItsPort() {
    QTemporaryDir folder;
    const QString copy = folder.filePath("norvale-pos-server");
    QVERIFY(QFile::copy(norvale::test::serverBinary(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const quint16 port = norvale::test::freeLoopbackPort();
    auto server = norvale::test::startServer(copy, folder.path(), port);
    QVERIFY(server);

    auto stale = norvale::makeStaleServer();
    const auto listener = stale->listenerOn(port);
    QVERIFY(listener);
    QCOMPARE(listener->pid, server->pid());
    QVERIFY(norvale::isSameProgram(listener->program, copy));

    QVERIFY(QCoro::waitFor(stale->end(*listener, copy, 3s)));
    QVERIFY(!norvale::test::isProcessAlive(server->pid()));
    QVERIFY(!stale->listenerOn(port));
  }

  // A listener whose executable is not the server program the caller runs is never ended: another
  // program, and the same server bytes at another path (another installation's copy).
  void leavesOtherListenersAlone_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("isServer");
    QTest::newRow("another program") << norvale::test::demoBackofficeBinary() << false;
    QTest::newRow("the server at another path") << norvale::test::serverBinary() << true;
  }
  void leavesOtherListenersAlone() {
    QFETCH(QString, program);
    QFETCH(bool, isServer);
    QTemporaryDir folder;
    const QString ourCopy = folder.filePath("norvale-pos-server");
    QVERIFY(QFile::copy(norvale::test::serverBinary(), ourCopy));
    const quint16 port = norvale::test::freeLoopbackPort();
    std::unique_ptr<ChildProcess> other;
    if (isServer) {
      other = norvale::test::startServer(program, folder.path(), port);
      QVERIFY(other);
    } else {
      other = std::make_unique<ChildProcess>(program, QStringList{"--port", QString::number(port)}, folder.path());
      QVERIFY(other->start());
      QVERIFY(QTest::qWaitFor([&] { return norvale::test::isListening(port); }, 10000));
    }

    auto stale = norvale::makeStaleServer();
    const auto listener = stale->listenerOn(port);
    QVERIFY(listener);
    QCOMPARE(listener->pid, other->pid());
    QVERIFY(norvale::isSameProgram(listener->program, program));

    QVERIFY(!QCoro::waitFor(stale->end(*listener, ourCopy, 500ms)));
    QTest::qWait(300);  // what must not happen: a signal sent to it would have ended it by now
    QVERIFY(other->isRunning());
    QVERIFY(norvale::test::isListening(port));
  }
};

NORVALE_TEST(TstStaleServer)
#include "tst_stale_server.moc"
