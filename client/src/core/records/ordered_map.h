#pragma once
// A small map that keeps its keys in the order they were first inserted (add-ons show in the order
// they were picked). Setting an existing key replaces its value in place.

#include <QList>
#include <QString>
#include <utility>

namespace norvale::records {

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<QString, V>;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& [k, v] : entries) insert(k, v);
  }

  void insert(const QString& key, const V& value) {
    for (auto& entry : entries_) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    entries_.append({key, value});
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  const V* find(const QString& key) const {
    for (const auto& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  V value(const QString& key, const V& fallback = V{}) const {
    const V* v = find(key);
    return v ? *v : fallback;
  }
  qsizetype size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.isEmpty(); }
  QList<QString> keys() const {
    QList<QString> out;
    for (const auto& entry : entries_) out.append(entry.first);
    return out;
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  QList<Entry> entries_;
};

}  // namespace norvale::records
