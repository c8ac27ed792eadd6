/*
 * Keeps a table from screen key to a factory and an optional edge-to-edge test, and builds screens
 * from it on request. Registration fills the table, and create and isFullBleed look the key up
 * afresh on each call, so a later registration replaces the earlier one from then on. A lookup
 * that finds nothing usable ends in a default and not in an error.
 */
#include "shell/shell_screens.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/controls/controls.h"

namespace norvale {

namespace {

struct Entry {
  ShellScreenFactory factory;
  std::function<bool()> fullBleed;
};

QHash<QString, Entry>& registry() {
  static QHash<QString, Entry> entries;
  return entries;
}

}  // namespace

void ShellScreens::registerFactory(const QString& key, ShellScreenFactory factory, std::function<bool()> fullBleed) {
  registry().insert(key, Entry{std::move(factory), std::move(fullBleed)});
}

void ShellScreens::unregisterFactory(const QString& key) { registry().remove(key); }

// An entry whose factory is an empty function counts as absent, just as it does in create.
bool ShellScreens::has(const QString& key) { return registry().contains(key) && registry().value(key).factory; }

QWidget* ShellScreens::create(const QString& key, const QString& label, const ShellScreenContext& context) {
  const auto found = registry().constFind(key);
  if (found != registry().constEnd() && found->factory) {
    // A factory may return null to decline; the caller then still gets a widget, the coming panel.
    if (QWidget* screen = found->factory(context)) return screen;
  }
  return comingPanel(label);
}

bool ShellScreens::isFullBleed(const QString& key) {
  const auto found = registry().constFind(key);
  // Asked anew on each call, so the answer can follow a changing layout; an unknown key or an
  // unset test gives false.
  return found != registry().constEnd() && found->fullBleed && found->fullBleed();
}

QWidget* comingPanel(const QString& label) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("comingPanel"));
  panel->setProperty("screenLabel", label);
  auto* column = new QVBoxLayout(panel);
  column->addStretch();
  column->addWidget(iconLabel(Icon::Construction, theme::inactive, 64), 0, Qt::AlignHCenter);
  column->addWidget(br(14));
  column->addWidget(title(label, {.color = theme::text, .size = 26, .textAlign = Qt::AlignCenter}));
  column->addWidget(br(6));
  column->addWidget(text(QStringLiteral("This screen is coming in a later update."),
                         {.color = theme::textMuted, .size = 15, .textAlign = Qt::AlignCenter}));
  column->addStretch();
  return panel;
}

}  // namespace norvale
