#pragma once
// The Reports screen and what opens from it, as steps of a screen benchmark: opening Reports on
// today (until every card, chart and the day's transactions hold their figures), each printable
// report's preview from its tile (until it shows, or says there is nothing to show), and the VAT
// report. A step is any aggregate {QString name; std::function<QWidget*()> prepare;
// std::function<void(QWidget*)> tap; std::function<bool(QWidget*)> ready;}: `prepare` builds what
// comes before the tap (untimed) and returns the screen to put up (a preview's is up already,
// and putting it up again changes nothing), `tap` starts the timed part,
// `ready` says when its result is there. The signed-in member sees what their permissions allow.

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

#include "event_loop_probes.h"
#include "reports/sales_reports.h"
#include "reports/vat_report.h"
#include "shell/navigator.h"

namespace norvale::bench {

// A Reports screen on today, put up with its figures read (not timed; 120 s at most).
inline SalesReports* loadedReports() {
  Navigator::instance().closeAll();
  auto* screen = new SalesReports;
  Navigator::instance().setRoot(screen);
  bool loaded = false;
  QObject::connect(screen, &SalesReports::figuresLoaded, screen, [&loaded] { loaded = true; });
  (void)waitUntil([&] { return loaded && screen->isBuilt() && !screen->isLoading(); }, 120000);
  QObject::disconnect(screen, &SalesReports::figuresLoaded, screen, nullptr);
  return screen;
}

template <class Step>
QList<Step> reportScreens() {
  QList<Step> steps;
  // Timed from the screen's making: its header, then its sections, then its figures.
  steps.append(Step{QStringLiteral("reports: open on today"),
                    [] {
                      Navigator::instance().closeAll();
                      return new QWidget;
                    },
                    [](QWidget*) {
                      auto* screen = new SalesReports;
                      QObject::connect(screen, &SalesReports::figuresLoaded, screen,
                                       [screen] { screen->setProperty("benchLoaded", true); });
                      Navigator::instance().setRoot(screen);
                    },
                    [](QWidget*) {
                      auto* screen = Navigator::instance().window()->findChild<SalesReports*>();
                      return screen && screen->isBuilt() && !screen->isLoading() &&
                             screen->property("benchLoaded").toBool();
                    }});

  const struct {
    const char* id;
    const char* name;
  } previews[] = {{"shift-report", "reports: Shift Report preview"},
                  {"shift-expense-report", "reports: Shift Expense Report preview"},
                  {"weekly-report", "reports: Weekly Report preview"},
                  {"monthly-report", "reports: Monthly Report preview"},
                  {"product-report", "reports: Product Report preview"}};
  for (const auto& preview : previews) {
    const QString id = QString::fromLatin1(preview.id);
    steps.append(Step{QString::fromLatin1(preview.name), [] { return static_cast<QWidget*>(loadedReports()); },
                      [id](QWidget* w) {
                        if (auto* tile = w->findChild<QPushButton*>(QStringLiteral("preview_") + id)) tile->click();
                      },
                      [](QWidget* w) {
                        auto* screen = static_cast<SalesReports*>(w);
                        // Shown, or over with a message (nothing to show, or not allowed).
                        return screen->previewShown() || !screen->activeReportId();
                      }});
  }
  steps.append(Step{QStringLiteral("VAT report (this month)"),
                    [] {
                      Navigator::instance().closeAll();
                      return new QWidget;
                    },
                    [](QWidget*) { Navigator::instance().setRoot(new VatReportIndex); },
                    [](QWidget*) {
                      auto* vat = Navigator::instance().window()->findChild<VatReportIndex*>();
                      return vat && (vat->figures() || vat->hasFailed());
                    }});
  return steps;
}

}  // namespace norvale::bench
