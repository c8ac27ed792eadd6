/*
 * Loads a JSON object from a file into memory, answers from that copy and writes the whole object
 * back after a change. The mutators alter values_ first and then call save(), whose result they
 * return. DB holds three such boxes in one static object, and DB::open must run before they are
 * used: until then they have no path, so changes stay in memory and are dropped when open()
 * replaces the boxes.
 */
#include "core/storage/box.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtDebug>

namespace norvale {

Box Box::open(const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  Box box;
  box.name_ = name;
  box.path_ = QDir(folder).filePath(name + QStringLiteral(".json"));
  QFile file(box.path_);
  // A new box has its path but no file yet; the first save creates it.
  if (!file.exists()) return box;
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning().noquote() << "Box" << name << "could not be opened:" << file.errorString();
    return box;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  // Windows refuses to rename a file that is still open, so it is closed before the move below.
  file.close();
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    box.values_ = doc.object();
    return box;
  }
  // Keep the unreadable file for inspection and start empty.
  const QString aside =
      box.path_ + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString("yyyyMMddThhmmsszzz");
  QFile::rename(box.path_, aside);
  qWarning().noquote() << "Box" << name << "was unreadable; kept aside as" << QFileInfo(aside).fileName()
                       << "and started empty";
  return box;
}

bool Box::save() {
  // A default-constructed box has no path and can't be saved.
  if (path_.isEmpty()) return false;
  // QSaveFile writes to a temporary file and puts it in place of the old one at commit(), so a
  // failure before that leaves the former contents.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) {
    qWarning().noquote() << "Box" << name_ << "could not be written:" << file.errorString();
    return false;
  }
  file.write(QJsonDocument(values_).toJson(QJsonDocument::Compact));
  if (!file.commit()) {
    qWarning().noquote() << "Box" << name_ << "could not be written:" << file.errorString();
    return false;
  }
  return true;
}

bool Box::put(const QString& key, const QJsonValue& value) {
  // JSON can't hold an undefined value, so putting one deletes the key.
  if (value.isUndefined()) return remove(key);
  values_.insert(key, value);
  return save();
}

bool Box::putAll(const QJsonObject& pairs) {
  for (auto it = pairs.begin(); it != pairs.end(); ++it) values_.insert(it.key(), it.value());
  return save();
}

bool Box::remove(const QString& key) {
  // An absent key counts as success without a write.
  if (!values_.contains(key)) return true;
  values_.remove(key);
  return save();
}

bool Box::removeAll(std::initializer_list<QString> keys) {
  bool changed = false;
  for (const auto& key : keys) {
    if (values_.contains(key)) {
      values_.remove(key);
      changed = true;
    }
  }
  // One write covers all the removed keys, and none happens when no key was found.
  return !changed || save();
}

bool Box::clear() {
  values_ = QJsonObject();
  return save();
}

namespace {
struct Boxes {
  Box main, configs, reports;
  bool open = false;
};
Boxes& boxes() {
  static Boxes b;
  return b;
}
}  // namespace

void DB::open(const QString& folder) {
  auto& b = boxes();
  b.main = Box::open(folder, QStringLiteral("bMain"));
  b.configs = Box::open(folder, QStringLiteral("bConfigs"));
  b.reports = Box::open(folder, QStringLiteral("bReports"));
  b.open = true;
}

bool DB::isOpen() { return boxes().open; }
Box& DB::main() { return boxes().main; }
Box& DB::configs() { return boxes().configs; }
Box& DB::reports() { return boxes().reports; }

}  // namespace norvale
