/*
 * Turns rows of cells into the bytes of an .xlsx file. Small helpers make the cells,
 * workbookParts() writes them as XML parts keyed by their path in the archive, and zipBytes()
 * packs those parts through a temporary file and reads it back. Strings and number formats are
 * collected while the sheets are written, so the shared string and style parts can only be built
 * afterwards.
 */
#pragma once
// Builds small .xlsx workbooks in memory for the import tests: the archive through
// libzip, the XML parts written by hand. Cells are shared strings, inline strings,
// booleans or numbers shown through a number format.

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace norvale::testing {

// A default cell is Empty: it writes nothing but still takes its place in the row, so the cells
// after it keep their columns.
struct XCell {
  enum class Kind { Shared, Inline, Number, Bool, Empty } kind = Kind::Empty;
  std::string text;    // the string, or the number as written in the part
  std::string format;  // number format code of a number; empty: General
  std::string ref;     // explicit cell reference ("D7"); empty: the next column
};

inline XCell s(std::string text) { return {XCell::Kind::Shared, std::move(text)}; }
inline XCell inl(std::string text) { return {XCell::Kind::Inline, std::move(text)}; }
inline XCell num(std::string value, std::string format = {}) {
  return {XCell::Kind::Number, std::move(value), std::move(format)};
}
inline XCell boolean(bool v) { return {XCell::Kind::Bool, v ? "1" : "0"}; }
// Puts a cell at a chosen reference, for example to leave a gap. The cells after it are not moved
// along: they keep the column of their own index.
inline XCell at(std::string ref, XCell c) {
  c.ref = std::move(ref);
  return c;
}

using XRows = std::vector<std::vector<XCell>>;
// Rows of shared strings, for the common case.
inline XRows textRows(const std::vector<std::vector<std::string>>& rows) {
  XRows out;
  for (const auto& r : rows) {
    std::vector<XCell> cells;
    // An empty text becomes an Empty cell, so the sheet has no cell there at all rather than one
    // holding an empty string.
    for (const auto& t : r) cells.push_back(t.empty() ? XCell{} : s(t));
    out.push_back(std::move(cells));
  }
  return out;
}

// Goes through the text once, so an ampersand produced by a replacement is not escaped again. The
// double quote matters for values placed in attributes, such as sheet names and format codes.
inline std::string xmlEscape(const std::string& t) {
  std::string o;
  for (char c : t) {
    if (c == '&')
      o += "&amp;";
    else if (c == '<')
      o += "&lt;";
    else if (c == '>')
      o += "&gt;";
    else if (c == '"')
      o += "&quot;";
    else
      o += c;
  }
  return o;
}

// The bytes of a zip archive holding these entries.
inline std::string zipBytes(const std::map<std::string, std::string>& entries) {
  TempDir dir;
  const std::string path = dir.file("book.zip");
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it when the archive is closed,
    // so entries must stay alive and unchanged until zip_close().
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip add failed");
  }
  // The archive is written out here, so it can be read back only after this call.
  if (zip_close(za) < 0) throw std::runtime_error("zip_close failed");
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct XSheet {
  std::string name;
  XRows rows;
};

// The parts of a workbook with these sheets, in this order (the sheet parts are numbered
// backwards, so that workbook order and part names disagree).
inline std::map<std::string, std::string> workbookParts(const std::vector<XSheet>& sheets) {
  std::map<std::string, std::string> parts;
  std::vector<std::string> shared;
  std::map<std::string, int> sharedIndex;
  std::vector<std::string> formats;  // custom number formats, style i+1 uses formats[i]

  std::string wb = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                   R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // With three sheets the first gets sheet3.xml and the last sheet1.xml, so a reader has to
    // follow the relationship ids instead of the part names.
    const std::string part = "worksheets/sheet" + std::to_string(sheets.size() - i) + ".xml";
    wb += "<sheet name=\"" + xmlEscape(sheets[i].name) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" +
          std::to_string(i + 1) + "\"/>";
    rels += "<Relationship Id=\"rId" + std::to_string(i + 1) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" +
            part + "\"/>";
    std::string x =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (std::size_t r = 0; r < sheets[i].rows.size(); ++r) {
      x += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (std::size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
        const XCell& cell = sheets[i].rows[r][c];
        // The column letter comes from the cell's index, so index 3 in the seventh row gives D7.
        // One letter covers indexes 0 to 25; cells farther right need an explicit reference.
        const std::string ref =
            cell.ref.empty() ? std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1) : cell.ref;
        switch (cell.kind) {
          case XCell::Kind::Empty:
            break;
          case XCell::Kind::Shared: {
            // emplace() offers the next free index but keeps the old one for a known text: "a",
            // "b", "a" give 0, 1, 0 and two stored strings.
            auto [it, added] = sharedIndex.emplace(cell.text, static_cast<int>(shared.size()));
            if (added) shared.push_back(cell.text);
            x += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(it->second) + "</v></c>";
            break;
          }
          case XCell::Kind::Inline:
            x += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xmlEscape(cell.text) + "</t></is></c>";
            break;
          case XCell::Kind::Bool:
            x += "<c r=\"" + ref + "\" t=\"b\"><v>" + cell.text + "</v></c>";
            break;
          case XCell::Kind::Number: {
            std::string style;
            // Style 0 is the plain format, so custom ones start at 1: the first format met gets 1,
            // the second 2, and a repeated one reuses its number. Without a format the attribute
            // is left out.
            if (!cell.format.empty()) {
              auto it = std::find(formats.begin(), formats.end(), cell.format);
              if (it == formats.end()) it = formats.insert(formats.end(), cell.format);
              style = " s=\"" + std::to_string(it - formats.begin() + 1) + "\"";
            }
            x += "<c r=\"" + ref + "\"" + style + "><v>" + cell.text + "</v></c>";
            break;
          }
        }
      }
      x += "</row>";
    }
    parts["xl/" + part] = x + "</sheetData></worksheet>";
  }
  parts["xl/workbook.xml"] = wb + "</sheets></workbook>";
  rels +=
      R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
      R"(<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
  parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";

  std::string sst =
      R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  // Written in index order, because a cell's number is its position in this list. The space
  // attribute keeps leading and trailing blanks.
  for (const auto& t : shared) sst += "<si><t xml:space=\"preserve\">" + xmlEscape(t) + "</t></si>";
  parts["xl/sharedStrings.xml"] = sst + "</sst>";

  std::string styles =
      R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts>)";
  // Ids below 164 are reserved for built-in formats, so formats[0] gets 164 and formats[1] gets
  // 165.
  for (std::size_t i = 0; i < formats.size(); ++i)
    styles += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + xmlEscape(formats[i]) + "\"/>";
  // The first entry is style 0; it moves formats[i] to position i + 1, the number its cells were
  // given.
  styles += "</numFmts><cellXfs><xf numFmtId=\"0\"/>";
  for (std::size_t i = 0; i < formats.size(); ++i) styles += "<xf numFmtId=\"" + std::to_string(164 + i) + "\"/>";
  parts["xl/styles.xml"] = styles + "</cellXfs></styleSheet>";

  parts["_rels/.rels"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
  parts["[Content_Types].xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
  return parts;
}

inline std::string xlsxBytes(const std::vector<XSheet>& sheets) { return zipBytes(workbookParts(sheets)); }
inline std::string xlsxBytes(const XRows& rows) { return xlsxBytes({XSheet{"Sheet1", rows}}); }

}  // namespace norvale::testing
