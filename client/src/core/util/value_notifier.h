#pragma once
// A change-notifying holder of one value: `changed` is emitted on every `set`, so listeners
// always see the whole new value.

#include <QObject>
#include <utility>

namespace norvale {

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void changed();
};

template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}

  const T& value() const { return value_; }
  void set(T value) {
    value_ = std::move(value);
    emit changed();
  }

 private:
  T value_;
};

}  // namespace norvale
