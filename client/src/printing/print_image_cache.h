#pragma once
// The finished bytes of the receipt pictures that do not change from sale to sale (store header,
// tax header, column titles), kept for the life of the process: never cleared, never evicted.

#include <QByteArray>
#include <QString>
#include <optional>

namespace norvale {

class PrintImageCache {
 public:
  static std::optional<QByteArray> get(const QString& key);
  static void set(const QString& key, const QByteArray& bytes);
};

}  // namespace norvale
