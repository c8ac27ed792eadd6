#include "api/dto/doc_schema.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace norvale::dto {
namespace {

using db::SchemaUse;

struct Entry {
  std::string name;
  // What the definition describes: a record, a view, or a handler's answer that `make` writes.
  const db::TableSchema* record = nullptr;
  const db::ViewSchema* view = nullptr;
  SchemaUse use = SchemaUse::Answer;
  std::function<db::Json(db::SchemaRefs&)> make{};

  bool describes(const void* shape) const { return shape && (record == shape || view == shape); }
  db::Json definition(db::SchemaRefs& refs) const {
    if (record) return db::recordDefinition(*record, use, refs);
    return view ? view->definition(use, refs) : make(refs);
  }
};

// Names what a definition refers to: the name the same record or view was registered
// under for the same use, else for another; else one of its own, whose definition is then
// written too.
class Refs final : public db::SchemaRefs {
 public:
  explicit Refs(const std::vector<Entry>& registered) : registered_(registered) {}

  std::string refTo(const db::TableSchema& record, SchemaUse use) override {
    return "#/definitions/" + nameOf(&record, use, [&] { return Entry{db::definitionName(record), &record}; });
  }
  std::string refTo(const db::ViewSchema& view, SchemaUse use) override {
    return "#/definitions/" + nameOf(&view, use, [&] { return Entry{"dto." + view.name(), nullptr, &view}; });
  }

  // The next record or view referred to that was not registered, once each.
  std::optional<Entry> nextUnregistered() {
    if (unregistered_.empty()) return std::nullopt;
    Entry e = std::move(unregistered_.front());
    unregistered_.pop_front();
    return e;
  }

 private:
  template <class Make>
  std::string nameOf(const void* shape, SchemaUse use, Make make) {
    const Entry* same = nullptr;
    const Entry* other = nullptr;
    auto look = [&](const auto& list) {
      for (const Entry& e : list) {
        if (!e.describes(shape)) continue;
        if (e.use == use && !same) same = &e;
        if (!other) other = &e;
      }
    };
    look(registered_);
    look(seen_);
    if (same || other) return (same ? same : other)->name;
    Entry e = make();
    e.use = use;
    seen_.push_back(e);
    unregistered_.push_back(e);
    return e.name;
  }

  const std::vector<Entry>& registered_;
  std::deque<Entry> seen_;
  std::deque<Entry> unregistered_;
};

class Definitions {
 public:
  // The one set, written into the one document; it lives as long as the program, since the
  // document calls it whenever it is written.
  static Definitions& instance() {
    static Definitions* const definitions = [] {
      auto* d = new Definitions;
      docs::swaggerDocument().addDefinitionSource([d](nlohmann::ordered_json& out) { d->write(out); });
      return d;
    }();
    return *definitions;
  }

  // The same name again replaces the earlier entry in its place.
  void add(Entry e) {
    std::lock_guard lock(mutex_);
    for (Entry& known : entries_)
      if (known.name == e.name) {
        known = std::move(e);
        return;
      }
    entries_.push_back(std::move(e));
  }

 private:
  void write(nlohmann::ordered_json& out) const {
    std::lock_guard lock(mutex_);
    Refs refs(entries_);
    for (const Entry& e : entries_) out[e.name] = e.definition(refs);
    while (auto e = refs.nextUnregistered())
      if (!out.contains(e->name)) out[e->name] = e->definition(refs);
  }

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace

void addDefinition(const std::string& name, const db::TableSchema& record, SchemaUse use) {
  Definitions::instance().add(Entry{name, &record, nullptr, use});
}

void addDefinition(const std::string& name, const db::ViewSchema& view, SchemaUse use) {
  Definitions::instance().add(Entry{name, nullptr, &view, use});
}

void addDefinition(const std::string& name, std::function<db::Json(db::SchemaRefs&)> make) {
  Definitions::instance().add(Entry{name, nullptr, nullptr, SchemaUse::Answer, std::move(make)});
}

}  // namespace norvale::dto
