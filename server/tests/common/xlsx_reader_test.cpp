// The .xlsx reader: sheets in workbook order, cells as displayed, and what it does with
// bytes that are not a workbook it can read within its limits.

#include "xlsx/xlsx_reader.h"

#include <gtest/gtest.h>

#include "support/xlsx_builder.h"

namespace norvale::testing {
namespace {

using xlsx::Row;
using xlsx::Workbook;

TEST(XlsxNumberFormat, NumbersShowAsTheirFormatDraws) {
  struct Case {
    double value;
    std::string code, shown;
  };
  const std::vector<Case> cases = {
      {2.5, "", "2.5"},
      {0.1 + 0.2, "General", "0.3"},  // 15 significant digits, as a spreadsheet shows them
      {4006381333931, "General", "4006381333931"},
      {-12, "General", "-12"},
      {2.5, "0", "3"},  // halves away from zero
      {-2.5, "0", "-3"},
      {2.675, "0.00", "2.68"},
      {1234.5, "#,##0.00", "1,234.50"},
      {1234567, "#,##0", "1,234,567"},
      {0.5, "0%", "50%"},
      {2.5, "[$AED] #,##0.00", "AED 2.50"},
      {2.5, "\"$\"#,##0.00", "$2.50"},
      {-5, "#,##0 ;(#,##0)", "(5)"},
      {-0.04, "0.0", "0.0"},  // only zeros shown: no minus sign
      {5, "#.##", "5."},
      {12345, "0.00E+00", "1.23E+04"},
      {12, "@", "12"},
      {45292, "yyyy-mm-dd", "2024-01-01"},
      {45292, "mm-dd-yy", "01-01-24"},
      {45292.75, "d mmm yyyy h:mm AM/PM", "1 Jan 2024 6:00 PM"},
      {0.5, "h:mm", "12:00"},
      {3, "0.00;-0.00;\"zero\"", "3.00"},
      {0, "0.00;-0.00;\"zero\"", "zero"},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::formatNumber(c.value, c.code), c.shown) << c.value << " as " << c.code;
  // The 1904 date system counts from 1904-01-01.
  EXPECT_EQ(xlsx::formatNumber(0, "yyyy-mm-dd", true), "1904-01-01");
}

TEST(XlsxReader, ReadsSheetsInWorkbookOrderWithDisplayedCells) {
  const std::string bytes = xlsxBytes({
      XSheet{"Products",
             {{s("Name"), inl("Price"), s("Active")},
              {s("Tea"), num("2.5", "#,##0.00"), boolean(true)},
              {},
              {s("Cake"), at("D4", num("1234.5", "#,##0"))}}},
      XSheet{"Notes", {{}, {inl(" hello ")}}},
  });
  auto book = Workbook::Open(bytes);
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(book->sheets(), (std::vector<std::string>{"Products", "Notes"}));

  auto rows = book->rows(0);
  ASSERT_TRUE(rows) << rows.error();
  const std::vector<Row> expected = {
      {"Name", "Price", "Active"}, {"Tea", "2.50", "TRUE"}, {}, {"Cake", "", "", "1,235"}};
  EXPECT_EQ(*rows, expected);

  auto notes = book->rows(1);
  ASSERT_TRUE(notes) << notes.error();
  EXPECT_EQ(*notes, (std::vector<Row>{{}, {" hello "}}));
  EXPECT_FALSE(book->rows(2));
}

TEST(XlsxReader, RefusesWhatItCannotReadWithAReason) {
  // Not an archive at all, and an archive without a workbook.
  auto notZip = Workbook::Open("Name,Price\nTea,2.5\n");
  ASSERT_FALSE(notZip);
  EXPECT_NE(notZip.error().find("not an .xlsx workbook"), std::string::npos) << notZip.error();
  auto noWorkbook = Workbook::Open(zipBytes({{"hello.txt", "hi"}}));
  ASSERT_FALSE(noWorkbook);
  EXPECT_EQ(noWorkbook.error(), "the archive holds no workbook");

  // A workbook whose shared strings are broken XML.
  auto parts = workbookParts({XSheet{"S", textRows({{"a"}})}});
  parts["xl/sharedStrings.xml"] = "<sst><si><t>unclosed";
  auto broken = Workbook::Open(zipBytes(parts));
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("xl/sharedStrings.xml"), std::string::npos) << broken.error();

  // A sheet whose part is missing from the archive.
  parts = workbookParts({XSheet{"S", textRows({{"a"}})}});
  parts.erase("xl/worksheets/sheet1.xml");
  auto missing = Workbook::Open(zipBytes(parts));
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->rows(0));
}

TEST(XlsxReader, StopsAtItsLimitsInsteadOfExpanding) {
  // A part that inflates past the cap (a zip bomb in small) is not read whole.
  XRows big;
  for (int i = 0; i < 2000; ++i) big.push_back({s("row"), num("1")});
  const std::string bytes = xlsxBytes(big);
  ASSERT_LT(bytes.size(), 30000u);
  auto book = Workbook::Open(bytes, xlsx::Limits{.maxPartBytes = 20000});
  ASSERT_TRUE(book) << book.error();
  auto rows = book->rows(0);
  ASSERT_FALSE(rows);
  EXPECT_TRUE(book->exceededLimits());
  EXPECT_NE(rows.error().find("larger than this reader accepts"), std::string::npos) << rows.error();

  // Cells far to the right in many rows would pad every row out: capped by cell count.
  XRows wide;
  for (int i = 1; i <= 50; ++i) wide.push_back({at("XFD" + std::to_string(i), s("x"))});
  auto sparse = Workbook::Open(xlsxBytes(wide), xlsx::Limits{.maxCells = 100000});
  ASSERT_TRUE(sparse) << sparse.error();
  auto padded = sparse->rows(0);
  ASSERT_FALSE(padded);
  EXPECT_TRUE(sparse->exceededLimits());
  EXPECT_NE(padded.error().find("more cells than this reader accepts"), std::string::npos) << padded.error();

  // Within the default limits the same sheet reads.
  auto fine = Workbook::Open(xlsxBytes(wide));
  ASSERT_TRUE(fine);
  auto ok = fine->rows(0);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size(), 50u);
  EXPECT_EQ(ok->back().size(), 16384u);
}

}  // namespace
}  // namespace norvale::testing
