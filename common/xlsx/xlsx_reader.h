#pragma once
// A reader of .xlsx workbooks held in memory: the sheets in workbook order and each
// sheet's rows as the texts its cells display (number formats applied).
//
// The bytes are untrusted. Every part is read with a cap on its uncompressed size and
// on the total read from one workbook, a sheet's rows are capped in the cells they
// hold, and no file is touched: parts are looked up by name inside the archive only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvale::xlsx {

struct Limits {
  std::size_t maxPartBytes = 64u << 20;    // uncompressed size of one part
  std::size_t maxTotalBytes = 160u << 20;  // uncompressed bytes read from one workbook, all parts together
  std::size_t maxCells = 4'000'000;        // cells of one sheet's rows, the padding of gaps included
};

// A row is the list of its cells' texts from column A; trailing empty cells may be missing.
using Row = std::vector<std::string>;

class Workbook {
 public:
  // Opens the workbook; the error text says why the bytes are not a readable workbook.
  // The bytes must outlive the workbook.
  static std::expected<Workbook, std::string> Open(std::string_view bytes, const Limits& limits = {});

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();  // closes the archive

  // The sheet names in workbook order.
  const std::vector<std::string>& sheets() const;
  // The rows of the sheet at `index` from row 1; empty rows before the last non-empty
  // one are empty lists. Fails for a sheet that is not a worksheet or cannot be read.
  std::expected<std::vector<Row>, std::string> rows(std::size_t index);
  // True once a read was refused for going past the limits.
  bool exceededLimits() const;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The text a number shows under an Excel number format code ("General", "0.00",
// "#,##0", "0%", "yyyy-mm-dd", ...). `date1904` selects the 1904 date system.
std::string formatNumber(double value, std::string_view formatCode, bool date1904 = false);

// The format code of a built-in number format id; empty for ids without one.
std::string_view builtinFormat(int id);

}  // namespace norvale::xlsx
