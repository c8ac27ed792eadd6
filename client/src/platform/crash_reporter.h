#pragma once
// Crash reporting to the configured error-tracking service. A fatal Qt message or a fatal signal
// leaves a small report file, which is sent on the next start; the client may also report an
// event itself. Off when no service key is set.

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <expected>

class QNetworkAccessManager;

namespace norvale {

// The service key: one address that joins the project's public key (32 hexadecimal digits), the
// service's address and the numeric project id: "https://<public key>@<host>[:port][/path]/<id>".
struct CrashReportKey {
  QString publicKey;
  QUrl service;  // scheme, host, port and path prefix of the service
  QString projectId;

  // Where events are posted: <service>/api/<project id>/events.
  QUrl eventsUrl() const;
  // Plain http is accepted only for a loopback host.
  static std::expected<CrashReportKey, QString> parse(const QString& key);
};

struct CrashReportSettings {
  QString key;      // empty: reporting is off
  QString folder;   // where reports wait to be sent
  QString release;  // the client's release text, sent with every event

  // The key from the environment variable NORVALE_CRASH_REPORT_KEY, else from the setting
  // "crashReporting/key"; the folder "crash-reports" below the application-support folder.
  static CrashReportSettings load(const QString& release);
};

class CrashReporter : public QObject {
  Q_OBJECT

 public:
  CrashReporter(CrashReportKey key, CrashReportSettings settings, QObject* parent = nullptr);
  ~CrashReporter() override;

  // Sets up the process's reporter: arms the fatal handlers and sends, without waiting, the
  // reports that earlier runs left. Null, with a log line, when the key is empty or unusable.
  static CrashReporter* install(const CrashReportSettings& settings);
  // The installed reporter, or null when reporting is off.
  static CrashReporter* instance();

  // Arms only the handlers of fatal Qt messages and fatal signals: each writes one report into
  // `folder` (at most one per process) before the process ends.
  static void installFatalHandlers(const QString& folder, const QString& release);

  // Sends one event now ("error", "warning", "info", ...); true when the service took it.
  QCoro::Task<bool> report(QString level, QString message);

  // Sends the waiting reports, oldest first: a sent report is deleted, an unreadable one is
  // deleted with a log line, one the service did not take waits for the next start. Answers
  // how many were sent.
  QCoro::Task<int> sendPending();

 private:
  QCoro::Task<bool> post(QJsonObject event);

  CrashReportKey key_;
  CrashReportSettings settings_;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace norvale
