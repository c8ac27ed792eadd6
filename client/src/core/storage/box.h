#pragma once
// Named key-value boxes on disk: one JSON file per box, every write atomic (a crash never leaves
// a torn box). A box whose file cannot be read is kept aside under another name and started
// empty, with a log line, so nothing is silently lost.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace norvale {

class Box {
 public:
  Box() = default;
  // Opens (or creates) the box `name` in `folder`: its file is `<folder>/<name>.json`.
  static Box open(const QString& folder, const QString& name);

  bool isOpen() const { return !path_.isEmpty(); }
  const QString& name() const { return name_; }
  const QString& path() const { return path_; }

  // An absent key reads as an undefined value.
  QJsonValue get(const QString& key) const { return values_.value(key); }
  bool contains(const QString& key) const { return values_.contains(key); }
  QStringList keys() const { return values_.keys(); }
  const QJsonObject& all() const { return values_; }

  // Each change is on disk when the call returns (false and a log line when the write failed;
  // the value is still held in memory then).
  bool put(const QString& key, const QJsonValue& value);
  bool putAll(const QJsonObject& pairs);  // one write for every pair
  bool remove(const QString& key);
  bool removeAll(std::initializer_list<QString> keys);
  bool clear();

 private:
  bool save();

  QString name_;
  QString path_;
  QJsonObject values_;
};

// The three boxes of the client, opened once at start-up and open for the life of the process.
class DB {
 public:
  // Opens "bMain", "bConfigs" and "bReports" in `folder` (created when missing).
  static void open(const QString& folder);
  static bool isOpen();
  static Box& main();
  static Box& configs();
  static Box& reports();
};

}  // namespace norvale
