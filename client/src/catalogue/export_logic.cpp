/*
 * Builds the product, sales and category spreadsheets and writes each as an .xlsx file. An export
 * reads its lists from the server, stops with a text when there is nothing to write, and turns
 * them into a SheetData in memory; _saveExcel then asks for the path and writeWorkbook creates the
 * file. Problems on the way become exceptions, which the export turns into its own prefixed
 * message. The type of a cell decides how it is stored and money columns are found by index, so
 * the titles, cells and amountDecimals of a sheet have to stay in step.
 */
#include "catalogue/export_logic.h"

#include <xlsxwriter.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "shell/controls/file_chooser.h"
#include "catalogue/product_fields.h"
#include "core/api/pos_catalogue.h"
#include "core/net/pos_server_service.h"
#include "core/api/pos_orders.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "core/util/display_words.h"

namespace norvale {

namespace {

// A problem inside an export, reported with the export's error text.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gives the text of a JSON value of any kind, for a field such as the barcode in a product's
// details, which may be stored as text or as a number. Missing and null values give an empty text;
// objects and arrays come out as compact JSON.
QString jsonText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) return shortestNumberText(value.toDouble());
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isNull() || value.isUndefined()) return {};
  const QJsonDocument doc = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
  return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Sorts the three outcomes of a save: a written file gives none, a cancelled dialog passes its
// text on without the prefix, and an exception gets the prefix in front of its reason.
std::optional<QString> saveOrError(const SheetData& sheet, const QString& prefix, const QString& suggestedName) {
  try {
    return ExportLogic::_saveExcel(sheet, suggestedName);
  } catch (const std::exception& error) {
    return prefix + QString::fromUtf8(error.what());
  }
}

}  // namespace

QString ExportLogic::_dateStr() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")); }

QString ExportLogic::withExtension(const QString& path) {
  return path.endsWith(QStringLiteral(".xlsx")) ? path : path + QStringLiteral(".xlsx");
}

// Goes through the display text and back to a number, so the cell takes over the rounding of the
// screens instead of doing its own.
double ExportLogic::majorUnits(double minorUnits) { return toDisplayPrice(minorUnits).toDouble(); }

bool ExportLogic::isFinalizedSale(const OrderModel& order) {
  const QString status = order.status.trimmed().toLower();
  return status == QStringLiteral("completed") || status == QStringLiteral("closed") || status == QStringLiteral("paid");
}

// Splits at runs of spaces, underscores and hyphens and capitalises each word: "IN__progress" is
// lowered, split into "in" and "progress", and comes out as "In Progress".
QString ExportLogic::statusLabel(const OrderModel& order) {
  const QString status = order.status.trimmed();
  if (status.isEmpty()) return QStringLiteral("Unknown");
  static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
  QStringList words;
  for (const QString& word : status.toLower().split(separators, Qt::SkipEmptyParts)) {
    words << word.left(1).toUpper() + word.mid(1);
  }
  return words.join(QLatin1Char(' '));
}

SheetData ExportLogic::productsSheet(const QJsonArray& products, const QList<POSCategory>& categories) {
  QHash<QString, QString> names;
  for (const POSCategory& c : categories) {
    if (c.id) names.insert(*c.id, c.name);
  }
  SheetData sheet{QStringLiteral("Products"),
                  {QStringLiteral("Name"), QStringLiteral("Variant"), QStringLiteral("Barcode"),
                   QStringLiteral("Price"), QStringLiteral("Cost Price"), QStringLiteral("Category ID"),
                   QStringLiteral("Category Name"), QStringLiteral("Stock"), QStringLiteral("Unit"),
                   QStringLiteral("Image URL"), QStringLiteral("Add-ons"), QStringLiteral("Track Inventory")},
                  {},
                  {}};
  const int decimals = displayDecimals(MainDB::priceMultiplier());
  // The keys are column positions counted from 0: 3 is Price and 4 is Cost Price. A column added
  // before them has to move these numbers too, or the amounts lose their format.
  sheet.amountDecimals = {{3, decimals}, {4, decimals}};
  // Add-on prices stand inside a text cell, where no number format applies, so the decimals are
  // written out here: 150 minor units at a multiplier of 100 become "1.50".
  const auto amountText = [decimals](double minor) { return QString::number(majorUnits(minor), 'f', decimals); };
  for (const QJsonValue& value : products) {
    const QJsonObject p = value.toObject();
    const QString name = p.value(QStringLiteral("name")).toString();
    // The details come either as an object or as a JSON text. Text that does not parse gives an
    // empty object, so the lookups below find nothing and the product is still exported.
    const QJsonObject metadata = p.value(QStringLiteral("metadata")).isObject()
                                     ? p.value(QStringLiteral("metadata")).toObject()
                                     : QJsonDocument::fromJson(p.value(QStringLiteral("metadata")).toString().toUtf8()).object();
    const QJsonValue picture = metadata.value(QStringLiteral("image_url"));
    // A missing or null picture is accepted, but a number, an object or the like ends the whole
    // export with a message naming the product; toString would turn it into an empty address
    // unnoticed.
    if (!picture.isUndefined() && !picture.isNull() && !picture.isString()) {
      throw ExportError("the picture address of \"" + name.toStdString() + "\" is not text");
    }
    // The product's own picture, else the one its details keep.
    QString image = p.value(QStringLiteral("imageUrl")).toString();
    if (image.isEmpty()) image = picture.toString();
    const QString categoryId = p.value(QStringLiteral("categoryId")).toString();
    // A product without a (known) category gives no category name, so that importing the sheet
    // finds it again instead of filing it under a category of that name.
    const QString categoryName = names.value(categoryId);
    QStringList addons;
    for (const QJsonValue& a : p.value(QStringLiteral("productAddons")).toArray()) {
      const QJsonObject addon = a.toObject();
      addons << QStringLiteral("%1 (%2)").arg(addon.value(QStringLiteral("name")).toString(),
                                              amountText(addon.value(QStringLiteral("price")).toDouble()));
    }
    const QString mode = p.value(QStringLiteral("inventoryMode")).toString();
    // The inventory mode decides when there is one; the trackInventory flag counts only for a
    // record without a mode.
    const bool tracked = mode.isEmpty() ? p.value(QStringLiteral("trackInventory")).toBool()
                                        : product_fields::tracksStock(mode);
    // The default variant first (the first marked default, else the first), then the others in
    // their stored order; a product without variants stands as one row of its own.
    QList<QJsonObject> variants;
    for (const QJsonValue& v : p.value(QStringLiteral("productVariants")).toArray()) variants << v.toObject();
    qsizetype defaultAt = -1;
    // Stops at the first variant marked default, so a second mark has no effect. With A, B and C
    // where C is marked, defaultAt is 2 and the move below gives C, A, B; with -1 or 0 the order
    // stands.
    for (qsizetype i = 0; i < variants.size() && defaultAt < 0; ++i) {
      if (variants[i].value(QStringLiteral("isDefault")).toBool()) defaultAt = i;
    }
    if (defaultAt > 0) variants.move(defaultAt, 0);
    if (variants.isEmpty()) {
      variants << QJsonObject{{QStringLiteral("name"), QStringLiteral("Default")},
                              {QStringLiteral("sellingPrice"), 0},
                              {QStringLiteral("costPrice"), 0}};
    }
    for (qsizetype i = 0; i < variants.size(); ++i) {
      const QJsonObject& v = variants[i];
      QString barcode = v.value(QStringLiteral("barcode")).toString();
      // Only the first row falls back to the barcode kept in the product's details; giving it to
      // the other variants too would make several rows share one barcode.
      if (barcode.isEmpty() && i == 0) barcode = jsonText(metadata.value(QStringLiteral("barcode")));
      const QJsonValue stock = v.value(QStringLiteral("inventory")).toObject().value(QStringLiteral("stock"));
      // The cells follow the order of the titles. Prices are doubles and take the amount format of
      // their column, while the stock is cast to qint64 so that it is written as a plain whole
      // number.
      sheet.rows.append(QVariantList{
          name,
          v.value(QStringLiteral("name")).toString(),
          barcode,
          majorUnits(v.value(QStringLiteral("sellingPrice")).toDouble()),
          majorUnits(v.value(QStringLiteral("costPrice")).toDouble()),
          categoryId,
          categoryName,
          static_cast<qint64>(stock.toDouble()),
          v.value(QStringLiteral("unit")).toString(),
          image,
          i == 0 ? addons.join(QStringLiteral("; ")) : QString(),
          tracked ? QStringLiteral("Yes") : QStringLiteral("No"),
      });
    }
  }
  return sheet;
}

SheetData ExportLogic::salesSheet(QList<OrderModel> orders) {
  // The list came by value, so sorting leaves the caller's copy alone. The newest orders come
  // first, and orders of the same moment keep the order they were read in.
  std::stable_sort(orders.begin(), orders.end(),
                   [](const OrderModel& a, const OrderModel& b) { return a.createdAt > b.createdAt; });
  // The order's total is its gross; what was refunded of it and what it adds to net sales (as the
  // sales reports and the VAT report count it: nothing for a voided or cancelled order) follow
  // the columns that were there before, so that the sheet's net adds up to the reports'.
  SheetData sheet{
      QStringLiteral("Sales"),
      {QStringLiteral("Bill No"), QStringLiteral("Date"), QStringLiteral("Customer"), QStringLiteral("Gross Total"),
       QStringLiteral("Discount"), QStringLiteral("Payment Method"), QStringLiteral("Delivery Type"),
       QStringLiteral("Finalized"), QStringLiteral("Status"), QStringLiteral("Refunded"), QStringLiteral("Net Sales")},
      {},
      {}};
  const int decimals = displayDecimals(MainDB::priceMultiplier());
  sheet.amountDecimals = {{3, decimals}, {4, decimals}, {9, decimals}, {10, decimals}};
  sheet.rows.reserve(orders.size());
  for (const OrderModel& o : orders) {
    const QString customer = o.customerName.value_or(QString());
    sheet.rows.append(QVariantList{
        // The server keeps no bill number: the order number stands for it, as on every screen.
        o.orderLabel(),
        o.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
        customer.isEmpty() ? QStringLiteral("Walk-in") : customer,
        majorUnits(o.grandTotal()),
        majorUnits(o.totalDiscount()),
        // The method and the order type in the words the screens use ("Cash", "Takeaway"), not
        // the stored keys; an order paid in parts by several methods names each ("Cash + Card").
        o.standingPaymentMethods().isEmpty() ? paymentMethodWords(paymentMethodName(o.paymentMethod))
                                             : paymentMethodsWords(o.standingPaymentMethods()),
        deliveryTypeToString(o.deliveryType),
        isFinalizedSale(o) ? QStringLiteral("Yes") : QStringLiteral("No"),
        statusLabel(o),
        majorUnits(o.refundedAmount),
        majorUnits(o.countedNetSales()),
    });
  }
  return sheet;
}

// Sets no amountDecimals, as the sheet has no money columns. A missing description becomes an
// empty text, for which writeWorkbook writes no cell.
SheetData ExportLogic::categoriesSheet(const QList<POSCategory>& categories) {
  SheetData sheet{QStringLiteral("Categories"),
                  {QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Display Order"),
                   QStringLiteral("Active")},
                  {}};
  for (const POSCategory& c : categories) {
    sheet.rows.append(QVariantList{c.name, c.description.value_or(QString()), c.displayOrder,
                                   c.isActive ? QStringLiteral("Yes") : QStringLiteral("No")});
  }
  return sheet;
}

std::optional<QString> ExportLogic::writeWorkbook(const SheetData& sheet, const QString& chosenPath) {
  const QFileInfo target(withExtension(chosenPath));
  if (!QDir().mkpath(target.absolutePath())) return QStringLiteral("cannot create the folder ") + target.absolutePath();
  // Written beside the chosen file under a name of its own, then renamed over it.
  const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".") +
                          QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".partial");
  // The encoded names are kept in variables because the pointers from constData are valid only
  // while their arrays live.
  const QByteArray partialPath = QFile::encodeName(partial);
  const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
  lxw_workbook_options options{};
  // The library's temporary files go into the target folder as well, so the write does not depend
  // on the system's temporary folder. The field is a plain char*, hence the cast.
  options.tmpdir = const_cast<char*>(tmpdir.constData());
  lxw_workbook* workbook = workbook_new_opt(partialPath.constData(), &options);
  if (!workbook) return QStringLiteral("cannot create the workbook");
  const auto fail = [&](const QString& why) -> std::optional<QString> {
    QFile::remove(partial);
    return why;
  };

  const QByteArray sheetName = sheet.name.toUtf8();
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheetName.constData());
  // Holds the first error met while filling the sheet. A failing cell does not return at once: the
  // remaining cells are skipped and the workbook is still closed, because that call also frees it.
  lxw_error written = worksheet ? LXW_NO_ERROR : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
  const auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString& value) {
    if (written != LXW_NO_ERROR || value.isEmpty()) return;
    const QByteArray bytes = value.toUtf8();
    written = worksheet_write_string(worksheet, row, col, bytes.constData(), nullptr);
  };
  for (int c = 0; c < sheet.titles.size(); ++c) writeText(0, static_cast<lxw_col_t>(c), sheet.titles[c]);
  // Money cells show the currency's decimals ("24.00"), as the screens do; the value stays exact.
  QHash<int, lxw_format*> amountFormats;
  for (auto it = sheet.amountDecimals.cbegin(); it != sheet.amountDecimals.cend(); ++it) {
    lxw_format* format = workbook_add_format(workbook);
    // Two decimals give "0.00", three give "0.000" and none gives "0". The formats belong to the
    // workbook, so they are not freed here.
    const QByteArray pattern =
        it.value() > 0 ? QByteArray("0.") + QByteArray(it.value(), '0') : QByteArray("0");
    format_set_num_format(format, pattern.constData());
    amountFormats.insert(it.key(), format);
  }
  for (int r = 0; r < sheet.rows.size() && written == LXW_NO_ERROR; ++r) {
    const QVariantList& cells = sheet.rows[r];
    const auto row = static_cast<lxw_row_t>(r + 1);
    for (int c = 0; c < cells.size() && written == LXW_NO_ERROR; ++c) {
      const QVariant& cell = cells[c];
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.typeId()) {
        case QMetaType::Double:
          written = worksheet_write_number(worksheet, row, col, cell.toDouble(), amountFormats.value(c, nullptr));
          break;
        case QMetaType::LongLong:
        case QMetaType::Int:
          written = worksheet_write_number(worksheet, row, col, static_cast<double>(cell.toLongLong()), nullptr);
          break;
        default:
          writeText(row, col, cell.toString());
          break;
      }
    }
  }
  const lxw_error closed = workbook_close(workbook);  // frees the workbook
  // An error from the cells is reported before one from the close, since it came first. Either one
  // returns before the rename, so a sheet with missing cells never replaces the chosen file.
  if (written != LXW_NO_ERROR) return fail(QString::fromUtf8(lxw_strerror(written)));
  if (closed != LXW_NO_ERROR) return fail(QString::fromUtf8(lxw_strerror(closed)));
  const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
  // Both names lie in one folder, so the rename copies no data. The errno text is made before fail
  // removes the partial file, as that removal may change errno.
  if (std::rename(partialPath.constData(), finalPath.constData()) != 0) {
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  }
  return std::nullopt;
}

std::optional<QString> ExportLogic::_saveExcel(const SheetData& sheet, const QString& suggestedName) {
  const auto path =
      fileChooser().saveFile(QStringLiteral("Save Excel File"), suggestedName, QStringLiteral("xlsx"));
  // Returned and not thrown: a cancelled dialog is no error and must not get the "Error exporting"
  // prefix. A write error is thrown so that saveOrError does add it.
  if (!path || path->isEmpty()) return QStringLiteral("Cancelled by user");
  if (const auto error = writeWorkbook(sheet, *path)) throw ExportError(error->toStdString());
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> ExportLogic::exportProducts() {
  const QString prefix = QStringLiteral("Error exporting products: ");
  // The server's records as they come: every variant with its barcode and stock, every add-on.
  const PosAnswer answer = co_await POSServerService::get(QStringLiteral("products"));
  const QJsonArray products = answer && answer->isObject() ? answer->toObject().value(QStringLiteral("data")).toArray()
                                                           : QJsonArray();
  const QList<POSCategory> categories = co_await PosCategories::getAllCategories();
  if (products.isEmpty()) co_return QStringLiteral("No products to export");
  // productsSheet can throw before saveOrError is reached, so its reason gets the prefix here. As
  // the sheet is built before the dialog opens, such a product is reported without asking for a
  // file first.
  try {
    const SheetData sheet = productsSheet(products, categories);
    co_return saveOrError(sheet, prefix, QStringLiteral("products_") + _dateStr() + QStringLiteral(".xlsx"));
  } catch (const std::exception& error) {
    co_return prefix + QString::fromUtf8(error.what());
  }
}

QCoro::Task<std::optional<QString>> ExportLogic::exportSales() {
  const QString prefix = QStringLiteral("Error exporting sales: ");
  const QList<OrderModel> orders = co_await PosOrders::getAllOrders();
  if (orders.isEmpty()) co_return QStringLiteral("No sales to export");
  try {
    const SheetData sheet = salesSheet(orders);
    co_return saveOrError(sheet, prefix, QStringLiteral("sales_") + _dateStr() + QStringLiteral(".xlsx"));
  } catch (const std::exception& error) {
    co_return prefix + QString::fromUtf8(error.what());
  }
}

QCoro::Task<std::optional<QString>> ExportLogic::exportCategories() {
  const QString prefix = QStringLiteral("Error exporting categories: ");
  const QList<POSCategory> categories = co_await PosCategories::getAllCategories();
  // Checked before the dialog opens, so that nobody is asked to name a file that would hold only
  // the titles.
  if (categories.isEmpty()) co_return QStringLiteral("No categories to export");
  try {
    const SheetData sheet = categoriesSheet(categories);
    co_return saveOrError(sheet, prefix, QStringLiteral("categories_") + _dateStr() + QStringLiteral(".xlsx"));
  } catch (const std::exception& error) {
    co_return prefix + QString::fromUtf8(error.what());
  }
}

}  // namespace norvale
