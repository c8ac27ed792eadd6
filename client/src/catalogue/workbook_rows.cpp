/*
 * Opens the workbook from memory and walks its sheets, giving up with the reader's message at the
 * first sheet that cannot be read.
 */
#include "catalogue/workbook_rows.h"

#include <QFile>
#include <string_view>

#include "xlsx/xlsx_reader.h"

namespace norvale {

std::expected<WorkbookRowCount, QString> countWorkbookRows(const QByteArray& bytes) {
  // The view copies nothing; `bytes` stays alive for the whole call, longer than the local
  // workbook.
  auto workbook = xlsx::Workbook::Open(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!workbook) return std::unexpected(QString::fromStdString(workbook.error()));
  WorkbookRowCount count;
  count.sheets = static_cast<int>(workbook->sheets().size());
  for (std::size_t i = 0; i < workbook->sheets().size(); ++i) {
    auto rows = workbook->rows(i);
    if (!rows) return std::unexpected(QString::fromStdString(rows.error()));
    // Index 0 is skipped, so a sheet with no rows or one row adds nothing.
    for (std::size_t r = 1; r < rows->size(); ++r) {
      for (const std::string& cell : (*rows)[r]) {
        if (!QString::fromStdString(cell).trimmed().isEmpty()) {
          ++count.rows;
          // One filled cell is enough; going on would count the row again.
          break;
        }
      }
    }
  }
  return count;
}

std::expected<WorkbookRowCount, QString> countWorkbookRowsInFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::unexpected(file.errorString());
  const QByteArray bytes = file.readAll();
  return countWorkbookRows(bytes);
}

}  // namespace norvale
