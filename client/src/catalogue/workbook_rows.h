#pragma once
// Counts the product rows of an .xlsx workbook before it is uploaded: over every sheet, the rows
// after the first that hold at least one cell whose text, trimmed, is not empty.

#include <QByteArray>
#include <QString>
#include <expected>

namespace norvale {

struct WorkbookRowCount {
  int rows = 0;
  int sheets = 0;  // every sheet, empty ones included
};

std::expected<WorkbookRowCount, QString> countWorkbookRows(const QByteArray& bytes);
// Reads the file first.
std::expected<WorkbookRowCount, QString> countWorkbookRowsInFile(const QString& path);

}  // namespace norvale
