#pragma once
// The three spreadsheet exports: the product catalogue, the categories and the sales (every
// order). Each reads fresh lists from the server, builds a one-sheet workbook in memory, asks for
// a file in the system's save dialog and writes it. The file is written beside the chosen one
// and renamed over it, so a failed write never leaves a partial file in its place.

#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"

namespace norvale {

// One worksheet held in memory: its name, the title row, and rows of cells. A cell is a text
// (QString), a real number (double) or a whole number (qint64). Money columns hold amounts in the
// currency's major units, shown with the currency's decimals (column index to decimals).
struct SheetData {
  QString name;
  QStringList titles;
  QList<QVariantList> rows;
  QMap<int, int> amountDecimals = {};
};

class ExportLogic {
 public:
  // None when the file was written; else "Cancelled by user", the nothing-to-export text or
  // "Error exporting ...: " with the reason.
  static QCoro::Task<std::optional<QString>> exportProducts();
  static QCoro::Task<std::optional<QString>> exportSales();
  static QCoro::Task<std::optional<QString>> exportCategories();

  // An amount in minor units as the real number a money cell holds: its value in major units as
  // the screens show it (2400 at a multiplier of 100 gives 24, 1234.5 gives 12.35).
  static double majorUnits(double minorUnits);
  // Whether the order went through: completed (paid, refunded or not); open, voided and
  // cancelled orders are not.
  static bool isFinalizedSale(const OrderModel& order);
  // The order's state in words: "Completed", "Open", "In Progress", "Voided", "Cancelled".
  static QString statusLabel(const OrderModel& order);

  // The sheets the exports write, from the lists read.
  // One row per variant (the default variant first) of the server's product records, with the
  // product's add-ons on its first row: the sheet imports back into the same catalogue unchanged.
  static SheetData productsSheet(const QJsonArray& products, const QList<POSCategory>& categories);
  static SheetData salesSheet(QList<OrderModel> orders);
  static SheetData categoriesSheet(const QList<POSCategory>& categories);

  // Asks for the file ("Save Excel File") and writes the sheet: "Cancelled by user" when no file
  // was chosen; none when written; an error text otherwise.
  static std::optional<QString> _saveExcel(const SheetData& sheet, const QString& suggestedName);
  // Writes the sheet as an .xlsx file at `path` (".xlsx" added unless the path ends with exactly
  // that), creating missing folders; the error text when it failed.
  static std::optional<QString> writeWorkbook(const SheetData& sheet, const QString& path);
  // The final path for a chosen one.
  static QString withExtension(const QString& path);
  // The current local time as "yyyyMMdd_HHmm".
  static QString _dateStr();
};

}  // namespace norvale
