// The spreadsheet import and the products screen at the sizes a large store reaches, offscreen
// against the real server of this build (started on a loopback port, as the client tests do):
//
// - the import of a 5,000-row workbook end to end, as a manager does it: from "Import Excel" on
//   the products screen through choosing the file (its rows counted), the upload with its
//   progress and the server's import, to the result shown after the screen reloaded its products;
// - the products screen opened over 10,000 products (the catalogue already in the client's cache,
//   as the shell keeps it, and once read from the server past the cache), and a search typed
//   letter by letter, each keystroke until the grid is drawn again.
//
//   norvale-bench-catalogue [--products N] [--rows R] [--runs K]

#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "catalogue/import_products_dialog.h"
#include "catalogue/product_grid.h"
#include "catalogue/products_screen.h"
#include "core/cache/app_cache_service.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "screen_bench.h"
#include "shell/controls/buttons.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/scripted_chooser.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace norvale::bench;

namespace {

// A workbook in the import's layout: a header row, then `rows` products named
// "<prefix> <n>" with a price and a cost.
bool writeMenu(const QString& path, const QString& prefix, int rows) {
  lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
  if (!workbook) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Menu");
  worksheet_write_string(sheet, 0, 0, "Name", nullptr);
  worksheet_write_string(sheet, 0, 1, "Price", nullptr);
  worksheet_write_string(sheet, 0, 2, "Cost Price", nullptr);
  const QStringList words{"Chicken", "Wrap", "Tea", "Latte", "Burger", "Salad", "Juice", "Cake"};
  for (int r = 1; r <= rows; ++r) {
    const QString name = prefix + QLatin1Char(' ') + words[r % words.size()] + QLatin1Char(' ') + QString::number(r);
    worksheet_write_string(sheet, r, 0, name.toUtf8().constData(), nullptr);
    worksheet_write_number(sheet, r, 1, 1.0 + (r % 900) / 100.0, nullptr);
    worksheet_write_number(sheet, r, 2, 0.5, nullptr);
  }
  return workbook_close(workbook) == LXW_NO_ERROR;
}

Products* showProducts() {
  auto* screen = new Products;
  Navigator::instance().setRoot(screen);
  // The screen it replaced goes now, as the application's event loop would take it: left in
  // place, every earlier screen would still hold its catalogue.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Navigator::instance().window()->show();
  return screen;
}

// The screen as the user sees it after a keystroke: the grid's layout, which the view puts off to
// the next turn of the event loop, done, then every widget painted.
void drawn(Products* screen) {
  QCoreApplication::processEvents();
  screen->repaint();
}

bool settled(Products* screen) { return !screen->isLoading(); }

struct ImportRun {
  bool ok = false;
  double totalMs = 0;        // "Import Excel" to the result shown, the screen reloaded
  double countMs = 0;        // choosing the file to its rows counted
  double uploadMs = 0;       // the upload and the server's import (first to last upload stage)
  double refreshMs = 0;      // "Refreshing catalog" to the result: the screen reading its products again
  int uploadSteps = 0;       // distinct upload progress values shown
  QString result;
};

// One import through the products screen, as a person runs it.
ImportRun importThroughTheScreen(Products* screen, ScriptedChooser& chosen, const QString& path) {
  ImportRun run;
  chosen.openPath = path;
  QElapsedTimer total;
  total.start();
  QTest::mouseClick(screen->importButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  Route* top = Navigator::instance().top();
  auto* dialog = top ? top->content()->findChild<ImportProductsDialog*>() : nullptr;
  if (!dialog) dialog = top ? qobject_cast<ImportProductsDialog*>(top->content()) : nullptr;
  if (!dialog) return run;
  QPointer<ImportProductsDialog> watched(dialog);

  QElapsedTimer step;
  step.start();
  QTest::mouseClick(dialog->fileTile(), Qt::LeftButton);
  if (!waitUntil([&] { return watched && watched->detectedRows(); }, 60000)) return run;
  run.countMs = elapsedMs(step);

  QElapsedTimer upload;
  QElapsedTimer refresh;
  bool uploading = false;
  double lastProgress = -1;
  QObject::connect(dialog, &ImportProductsDialog::stateChanged, dialog, [&] {
    const bool inUpload = watched->stageTitle() == QStringLiteral("Uploading workbook");
    if (inUpload && !uploading) {
      uploading = true;
      upload.start();
    }
    if (inUpload && watched->progress() && *watched->progress() != lastProgress) {
      lastProgress = *watched->progress();
      ++run.uploadSteps;
    }
    if (!inUpload && uploading && watched->stageTitle() == QStringLiteral("Refreshing catalog")) {
      run.uploadMs = elapsedMs(upload);
      uploading = false;
      refresh.start();
    }
    if (watched->isDone() && refresh.isValid() && run.refreshMs == 0) run.refreshMs = elapsedMs(refresh);
  });
  QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
  if (!waitUntil([&] { return !watched || watched->isDone() || (!watched->isImporting() && watched->resultMessage()); },
                 120000)) {
    return run;
  }
  run.totalMs = elapsedMs(total);
  if (watched) run.result = watched->resultMessage().value_or(QString());
  run.ok = watched && watched->isDone();
  waitUntil([&] { return !watched; }, 5000);  // the dialog closes itself
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-catalogue");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app);
  const int productCount = argument(argc, argv, "--products", 10000);
  const int rowCount = argument(argc, argv, "--rows", 5000);
  const int runs = std::max(1, argument(argc, argv, "--runs", 5));

  SignedInStore store;
  if (!store.start()) return 1;
  TestServer& server = store.server;
  // The open dialog of the import: always the workbook of the run.
  auto chosen = std::make_shared<ScriptedChooser>();
  setFileChooser(chosen);
  Navigator::instance().window()->resize(1600, 1000);

  QTemporaryDir files;
  const QString menu = files.filePath(QStringLiteral("menu.xlsx"));
  if (!writeMenu(menu, QStringLiteral("Menu"), rowCount)) return 1;

  // The import, end to end.
  Products* screen = showProducts();
  if (!waitUntil([&] { return !screen->isLoading(); }, 30000)) return 1;
  const ImportRun imported = importThroughTheScreen(screen, *chosen, menu);
  if (!imported.ok) {
    std::fprintf(stderr, "import failed: %s\n", qPrintable(imported.result));
    return 1;
  }
  std::printf("import of %d rows, end to end: %.0f ms (rows counted in %.0f ms; upload and server import %.0f ms "
              "with %d progress steps; products read again %.0f ms); \"%s\"; screen shows %d products\n",
              rowCount, imported.totalMs, imported.countMs, imported.uploadMs, imported.uploadSteps,
              imported.refreshMs, qPrintable(imported.result), screen->model()->shownCount());

  // The rest of the catalogue, imported the same way (not timed).
  const int rest = productCount - rowCount;
  if (rest > 0) {
    const QString more = files.filePath(QStringLiteral("more.xlsx"));
    if (!writeMenu(more, QStringLiteral("Shelf"), rest) || !importThroughTheScreen(screen, *chosen, more).ok) {
      std::fprintf(stderr, "the second import failed\n");
      return 1;
    }
  }

  // The server's side of reading the catalogue: the products route alone, answered in full.
  {
    QElapsedTimer t;
    t.start();
    const ServerReply reply = server.get(QStringLiteral("/v1/products"), server.ownerToken());
    std::printf("GET /v1/products with %d products: status %d, %.1f MB in %.0f ms\n", productCount, reply.status,
                reply.body.size() / 1048576.0, elapsedMs(t));
  }

  // Opening the screen with the catalogue in the cache.
  Stats warm;
  int shown = 0;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    screen = showProducts();
    if (!waitUntil([&] { return settled(screen); }, 30000)) return 1;
    drawn(screen);
    warm.add(elapsedMs(t));
    shown = screen->model()->shownCount();
  }
  std::printf("products screen, %d products from the cache: opened in median %.1f ms, worst %.1f ms (%d shown)\n",
              productCount, warm.median(), warm.worst(), shown);

  // Opening it with the catalogue read from the server.
  Stats cold;
  for (int i = 0; i < runs; ++i) {
    AppCacheService::clearAll();
    QElapsedTimer t;
    t.start();
    screen = showProducts();
    if (!waitUntil([&] { return settled(screen); }, 30000)) return 1;
    drawn(screen);
    cold.add(elapsedMs(t));
  }
  std::printf("products screen, %d products read from the server: opened in median %.1f ms, worst %.1f ms\n",
              productCount, cold.median(), cold.worst());

  // A search typed letter by letter, then cleared letter by letter.
  Stats keys;
  QLineEdit* search = screen->searchField();
  search->setFocus();
  const QString query = QStringLiteral("chicken 12");
  for (int i = 0; i < runs; ++i) {
    for (const QChar c : query) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(search, c.toLatin1());
      drawn(screen);
      keys.add(elapsedMs(t));
    }
    shown = screen->model()->shownCount();
    for (qsizetype n = 0; n < query.size(); ++n) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(search, Qt::Key_Backspace);
      drawn(screen);
      keys.add(elapsedMs(t));
    }
  }
  std::printf("products screen, %d products: search keystroke median %.1f ms, worst %.1f ms (\"%s\" shows %d)\n",
              productCount, keys.median(), keys.worst(), qPrintable(query), shown);
  return 0;
}
