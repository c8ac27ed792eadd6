// The products screen and the import's local count at the sizes a large store reaches: the
// products screen opened over 10,000 products (the first load into the grid, then a search
// typed letter by letter), and the row count of a 5,000-row workbook before its upload.
//
//   norvale-bench-catalogue [--products N] [--rows R]

#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "catalogue/product_grid.h"
#include "catalogue/workbook_rows.h"

using namespace norvale;

namespace {

int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], name) == 0) return QByteArray(argv[i + 1]).toInt();
  }
  return fallback;
}

QList<POSProduct> products(int count) {
  QList<POSProduct> list;
  list.reserve(count);
  const QStringList words{"Chicken", "Wrap", "Tea", "Latte", "Burger", "Salad", "Juice", "Cake"};
  for (int i = 0; i < count; ++i) {
    POSProductVariant v = POSProductVariant::make(QStringLiteral("Default"));
    v.isDefault = true;
    v.sellingPrice = 100 + i % 900;
    POSProduct p =
        POSProduct::make(std::nullopt, std::nullopt, QStringLiteral("inherit"), QJsonObject{{"stock", i % 50}},
                         words[i % words.size()] + QLatin1Char(' ') + QString::number(i), {v});
    p.id = QString::number(i);
    p.createdAt = QDateTime::currentDateTimeUtc().addSecs(-i);
    list.append(p);
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int productCount = argument(argc, argv, "--products", 10000);
  const int rowCount = argument(argc, argv, "--rows", 5000);

  const QList<POSProduct> list = products(productCount);
  ProductGridModel model;
  ProductGridView view;
  view.resize(1000, 700);
  view.setModel(&model);
  view.show();
  QElapsedTimer timer;
  timer.start();
  model.setProducts(list);
  QCoreApplication::processEvents();
  const double openMs = timer.nsecsElapsed() / 1e6;
  double worstKeyMs = 0;
  QString typed;
  for (const QChar c : QStringLiteral("chicken 1")) {
    typed += c;
    timer.restart();
    model.setSearchText(typed);
    QCoreApplication::processEvents();
    worstKeyMs = std::max(worstKeyMs, timer.nsecsElapsed() / 1e6);
  }
  std::printf("products screen, %d products: grid filled in %.1f ms; slowest search keystroke %.1f ms (%d shown)\n",
              productCount, openMs, worstKeyMs, model.shownCount());

  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("menu.xlsx")));
  lxw_workbook* workbook = workbook_new(path.constData());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Menu");
  worksheet_write_string(sheet, 0, 0, "Name", nullptr);
  worksheet_write_string(sheet, 0, 1, "Price", nullptr);
  for (int r = 1; r <= rowCount; ++r) {
    worksheet_write_string(sheet, r, 0, QByteArray("Item ").append(QByteArray::number(r)).constData(), nullptr);
    worksheet_write_number(sheet, r, 1, 1.5, nullptr);
  }
  workbook_close(workbook);
  timer.restart();
  const auto counted = countWorkbookRowsInFile(QFile::decodeName(path));
  std::printf("workbook of %d rows counted in %.1f ms (%d rows)\n", rowCount, timer.nsecsElapsed() / 1e6,
              counted ? counted->rows : -1);
  return 0;
}
