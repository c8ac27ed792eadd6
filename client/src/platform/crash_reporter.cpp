/*
 * Records a fatal signal or fatal Qt message as a small JSON file, then posts it to an event
 * service from a later process, since the dying one cannot be relied on for network work.
 * install() parses the key, prepares the global buffers, installs the handlers and starts
 * sendPending(), which turns waiting files into events and sends them through post(). The handlers
 * see only the globals, so these must be filled before a handler is registered. report() uses the
 * same post() for events raised while the program runs, without a file.
 */
#include "platform/crash_reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

namespace norvale {
namespace {

using namespace std::chrono_literals;

constexpr auto kSendLimit = 10s;
// Bounds the work of one start after a run of crashes; what is left over waits for the next start.
constexpr int kMaxReportsPerStart = 20;
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

CrashReporter* g_instance = nullptr;

// State the fatal handlers read. Everything a signal handler needs is prepared beforehand, so
// the handler itself only opens, writes and closes a file.
char g_reportPath[4096];
// Must stay an unclosed JSON object: onFatalSignal appends the time, the signal number and the
// closing brace.
char g_signalReportHead[2048];  // the report's JSON up to the time value
// Whichever handler exchanges this to true first owns the report file. Another thread, or the
// SIGABRT that follows a fatal Qt message, then leaves that file alone.
std::atomic<bool> g_reportWritten{false};
QtMessageHandler g_previousMessageHandler = nullptr;
QString g_release;

// write() may take only part of the buffer, so the loop moves on by what was accepted. It gives up
// on an error or zero, so a handler cannot spin here.
void writeAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Formats by hand because printf-style functions are not async-signal-safe. Digits fill the buffer
// from its end: 42 puts '4' at index 22 and '2' at 23, then writes 2 bytes from index 22.
void writeNumber(int fd, long long value) {
  char digits[24];
  int i = sizeof digits;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the smallest long long well defined, where a signed
  // negation would overflow.
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
  do {
    digits[--i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0 && i > 1);
  if (negative) digits[--i] = '-';
  writeAll(fd, digits + i, sizeof digits - static_cast<size_t>(i));
}

// Runs in signal context, so only async-signal-safe calls belong here: no allocation, no Qt, no
// locks. With a signal number of 11 the file ends in ,"signal":11} after the time.
void onFatalSignal(int signal) {
  if (!g_reportWritten.exchange(true)) {
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      writeText(fd, g_signalReportHead);
      writeNumber(fd, static_cast<long long>(::time(nullptr)));
      writeText(fd, ",\"signal\":");
      writeNumber(fd, signal);
      writeText(fd, "}\n");
      ::close(fd);
    }
  }
  // The handler was reset to the default on entry: the signal ends the process once this returns.
  ::raise(signal);
}

// Runs as ordinary code before Qt aborts, so it may use Qt classes, unlike onFatalSignal. The type
// is tested before the exchange; the other way round, a plain debug message would use up the one
// report.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && !g_reportWritten.exchange(true)) {
    QJsonObject report{{"source", "qt-fatal"},
                       {"release", g_release},
                       {"pid", QCoreApplication::applicationPid()},
                       {"time", QDateTime::currentSecsSinceEpoch()},
                       {"message", message}};
    // Qt leaves the file null when the message was logged without source context.
    if (context.file) {
      report.insert("context", QStringLiteral("%1:%2 %3")
                                   .arg(QString::fromUtf8(context.file))
                                   .arg(context.line)
                                   .arg(QString::fromUtf8(context.function ? context.function : "")));
    }
    QFile file(QFile::decodeName(g_reportPath));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
      file.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
    }
  }
  // Messages of every type are passed on, so installing this handler does not silence normal
  // logging.
  if (g_previousMessageHandler) g_previousMessageHandler(type, context, message);
}

QString signalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return QStringLiteral("SIGSEGV");
    case SIGABRT:
      return QStringLiteral("SIGABRT");
    case SIGBUS:
      return QStringLiteral("SIGBUS");
    case SIGFPE:
      return QStringLiteral("SIGFPE");
    case SIGILL:
      return QStringLiteral("SIGILL");
    default:
      return QStringLiteral("signal %1").arg(signal);
  }
}

// Compares the text or parses a literal address, without a name lookup. Any other host name gives
// a null address and counts as not loopback.
bool isLoopback(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The time is in seconds since the epoch and comes out as UTC text. The system details are read
// now, so for a stored report they describe the machine state at sending, not at the crash.
QJsonObject newEvent(const QString& level, const QString& message, const QString& release, qint64 time) {
  return QJsonObject{
      {"eventId", QUuid::createUuid().toString(QUuid::Id128)},
      {"timestamp", QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(Qt::ISODate)},
      {"level", level},
      {"platform", "native"},
      {"release", release},
      {"message", message},
      {"os", QJsonObject{{"name", QSysInfo::prettyProductName()},
                         {"kernel", QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()}}},
  };
}

// The event for a report file that a fatal handler wrote, or none when the file is not one.
std::optional<QJsonObject> eventFromReport(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject report = document.object();
  const QString source = report.value("source").toString();
  QJsonObject extra{{"pid", report.value("pid")}};
  QString message;
  if (source == QLatin1String("signal")) {
    const int signal = report.value("signal").toInt();
    message = QStringLiteral("Fatal signal %1 (%2)").arg(signal).arg(signalName(signal));
    extra.insert("signal", signal);
  } else if (source == QLatin1String("qt-fatal")) {
    message = report.value("message").toString();
    if (report.contains("context")) extra.insert("context", report.value("context"));
  } else {
    // An unknown source gives no event, and sendPending() then deletes the file. A new kind of
    // report therefore needs a branch here first.
    return std::nullopt;
  }
  // Release and time come from the report, as the program may have been updated since the crash.
  // The current time stands in only when the stored one is missing or not an integer.
  QJsonObject event = newEvent(QStringLiteral("fatal"), message, report.value("release").toString(),
                               report.value("time").toInteger(QDateTime::currentSecsSinceEpoch()));
  event.insert("tags", QJsonObject{{"source", source}});
  event.insert("extra", extra);
  return event;
}

}  // namespace

// Adds the slash only when missing: the service path "/base" with project 42 gives
// "/base/api/42/events", and an empty path gives "/api/42/events".
QUrl CrashReportKey::eventsUrl() const {
  QUrl url = service;
  QString path = url.path();
  if (!path.endsWith('/')) path += '/';
  url.setPath(path + QStringLiteral("api/%1/events").arg(projectId));
  return url;
}

// Splits a key into public key, service address and project id, or returns the reason it was
// refused. The user name holds the public key and the last path segment the project: "/base/42/"
// loses its final slash, the last slash is at 5, so the project is "42" and the service path
// "/base".
std::expected<CrashReportKey, QString> CrashReportKey::parse(const QString& key) {
  const QUrl url(key.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::unexpected(QStringLiteral("the key is not an address"));
  const QString scheme = url.scheme().toLower();
  // Plain http is accepted only for a loopback host, where the report does not leave the machine.
  if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopback(url.host()))) {
    return std::unexpected(QStringLiteral("the key's address must use https"));
  }
  static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
  if (!hex32.match(url.userName()).hasMatch()) {
    return std::unexpected(QStringLiteral("the key's public key is not 32 hexadecimal digits"));
  }
  QString path = url.path();
  while (path.endsWith('/')) path.chop(1);
  const qsizetype slash = path.lastIndexOf('/');
  const QString project = path.mid(slash + 1);
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  // A path that is empty or only slashes has no slash left after the chopping and is refused here.
  if (slash < 0 || !digits.match(project).hasMatch()) {
    return std::unexpected(QStringLiteral("the key's project id is not a number"));
  }
  CrashReportKey parsed;
  parsed.publicKey = url.userName().toLower();
  parsed.projectId = project;
  parsed.service.setScheme(scheme);
  parsed.service.setHost(url.host());
  // Without a port in the key this passes on -1, which QUrl takes as no port set.
  parsed.service.setPort(url.port());
  parsed.service.setPath(path.left(slash));
  return parsed;
}

// The environment variable wins over the stored setting; an empty or blank one counts as unset.
// QSettings and the data folder depend on the application's names, so set those before calling
// this.
CrashReportSettings CrashReportSettings::load(const QString& release) {
  CrashReportSettings settings;
  settings.release = release;
  settings.key = qEnvironmentVariable("NORVALE_CRASH_REPORT_KEY").trimmed();
  if (settings.key.isEmpty())
    settings.key = QSettings().value(QStringLiteral("crashReporting/key")).toString().trimmed();
  settings.folder =
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash-reports");
  return settings;
}

CrashReporter::CrashReporter(CrashReportKey key, CrashReportSettings settings, QObject* parent)
    : QObject(parent), key_(std::move(key)), settings_(std::move(settings)) {}

CrashReporter::~CrashReporter() {
  if (g_instance == this) g_instance = nullptr;
}

CrashReporter* CrashReporter::instance() { return g_instance; }

// Returns null when reporting is off. Once an instance exists, further calls return it and ignore
// their settings. The application object owns the reporter, so it must exist before this call.
CrashReporter* CrashReporter::install(const CrashReportSettings& settings) {
  if (g_instance) return g_instance;
  if (settings.key.isEmpty()) {
    qInfo() << "Crash reporting is off: no key is set.";
    return nullptr;
  }
  auto key = CrashReportKey::parse(settings.key);
  if (!key) {
    qWarning().noquote() << "Crash reporting is off:" << key.error();
    return nullptr;
  }
  installFatalHandlers(settings.folder, settings.release);
  g_instance = new CrashReporter(*key, settings, QCoreApplication::instance());
  g_instance->sendPending();  // in the background
  return g_instance;
}

void CrashReporter::installFatalHandlers(const QString& folder, const QString& release) {
  QDir().mkpath(folder);
  g_release = release;
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("crash-%1-%2.json")
                                                                      .arg(QCoreApplication::applicationPid())
                                                                      .arg(QDateTime::currentMSecsSinceEpoch())));
  const QByteArray head =
      QJsonDocument(
          QJsonObject{{"source", "signal"}, {"release", release}, {"pid", QCoreApplication::applicationPid()}})
          .toJson(QJsonDocument::Compact)
          .chopped(1) +
      ",\"time\":";
  // Equality is refused too, as both copies below need one more byte for the terminating zero that
  // open() and strlen() rely on.
  if (path.size() >= qsizetype(sizeof g_reportPath) || head.size() >= qsizetype(sizeof g_signalReportHead)) {
    qWarning() << "Crash reports cannot be written: the report folder's path is too long.";
    return;
  }
  std::memcpy(g_reportPath, path.constData(), static_cast<size_t>(path.size()) + 1);
  std::memcpy(g_signalReportHead, head.constData(), static_cast<size_t>(head.size()) + 1);

  // Registered only after the path and release are in place, because onQtMessage reads both.
  g_previousMessageHandler = qInstallMessageHandler(onQtMessage);

  // A handler stack of its own, so that a stack overflow can still be reported.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  // SA_RESETHAND restores the default action on entry, so the raise() at the end of onFatalSignal
  // terminates instead of running the handler again. SA_ONSTACK selects the stack set above.
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

QCoro::Task<bool> CrashReporter::report(QString level, QString message) {
  return post(newEvent(level, message, settings_.release, QDateTime::currentSecsSinceEpoch()));
}

// Works oldest first and returns how many reports were accepted. A refused report keeps its file
// and is tried again at a later start.
QCoro::Task<int> CrashReporter::sendPending() {
  QPointer<CrashReporter> self(this);
  const QDir folder(settings_.folder);
  const QFileInfoList files =
      folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
  int sent = 0;
  int tried = 0;
  for (const QFileInfo& info : files) {
    const QString path = info.absoluteFilePath();
    // The report this process's handlers would write is not a waiting one.
    if (QFile::encodeName(path) == QByteArray(g_reportPath)) continue;
    // Files that cannot be opened or parsed count towards the limit as well; the skipped file of
    // this process does not.
    if (tried++ >= kMaxReportsPerStart) break;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const auto event = eventFromReport(file.readAll());
    file.close();
    if (!event) {
      qWarning().noquote() << "Deleting an unreadable crash report:" << path;
      QFile::remove(path);
      continue;
    }
    const bool taken = co_await post(*event);
    // The reporter may have been destroyed during the wait. From here on only locals are used,
    // which live in the coroutine's frame.
    if (!self) co_return sent;
    if (taken) {
      QFile::remove(path);
      ++sent;
    }
  }
  co_return sent;
}

// Takes the event by value so that it stays alive across the suspension. Returns true only for a
// 2xx answer.
QCoro::Task<bool> CrashReporter::post(QJsonObject event) {
  QPointer<CrashReporter> self(this);
  if (!network_) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(key_.eventsUrl());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("X-Report-Key", key_.publicKey.toLatin1());
  QPointer<QNetworkReply> reply = network_->post(request, QJsonDocument(event).toJson(QJsonDocument::Compact));
  // Aborting finishes the reply with an error, which resumes the wait below. With the reply as
  // context, the timer does nothing once the reply is gone.
  QTimer::singleShot(kSendLimit, reply.data(), [reply] {
    if (reply) reply->abort();
  });
  co_await reply.data();
  // The network manager is a child of the reporter, so destroying the reporter also takes the
  // reply with it; neither may be touched then.
  if (!self || !reply) co_return false;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 200 && status < 300) co_return true;
  // The status is 0 when no HTTP answer arrived, for instance after the time limit, so the network
  // error is logged instead.
  qWarning().noquote() << "Crash report not taken:"
                       << (status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString());
  co_return false;
}

}  // namespace norvale
