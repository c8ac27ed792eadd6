// The .xlsx reader: the archive through libzip, its XML parts through pugixml.

#include "xlsx/xlsx_reader.h"

#include <fmt/format.h>
#include <zip.h>

#include <charconv>
#include <map>
#include <pugixml.hpp>
#include <unordered_map>
#include <utility>

namespace norvale::xlsx {
namespace {

using Error = std::string;

// The local part of an element or attribute name: parts written with a namespace
// prefix ("x:row") read like unprefixed ones.
std::string_view localName(const char* name) {
  // Only the text up to the first colon is dropped, and a name without one comes back whole. The
  // view points into the document's own storage, so it must not outlive the document.
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first direct child element with this local name, or a null node. Looking up children or
// attributes of a null node yields nothing, so callers chain lookups without checking each step.
pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  }
  return {};
}

// Calls f on each matching direct child in document order. There is no way to stop early, so
// callbacks that want to quit keep a flag and return at once.
template <class F>
void eachChild(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() == pugi::node_element && localName(c.name()) == name) f(c);
  }
}

// An attribute by local name ("r:id" is found as "id" only when asked with the prefix
// stripped, so relationship ids are looked up by their local name).
pugi::xml_attribute attr(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (localName(a.name()) == name) return a;
  }
  return {};
}

// The text of a string item: its own <t>, or the <t> of each run; phonetic runs are not shown.
std::string itemText(pugi::xml_node si) {
  std::string out;
  for (pugi::xml_node c : si.children()) {
    if (c.type() != pugi::node_element) continue;
    const auto n = localName(c.name());
    if (n == "t") {
      out += c.text().get();
    } else if (n == "r") {
      // A run may hold only formatting and no text element; it then adds nothing.
      if (auto t = child(c, "t")) out += t.text().get();
    }
  }
  return out;
}

// The folder of a part name ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
  // A part at the root of the archive has the empty folder, so names built from it get no leading
  // slash.
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target as a part name inside the archive: absolute targets lose their
// leading slash, relative ones are taken from `base`; "." and ".." segments are folded.
// The result only ever names an entry of the archive.
std::string resolveTarget(const std::string& base, std::string_view target) {
  // With base "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/styles.xml"
  // becomes "xl/styles.xml", and "../docProps/app.xml" becomes "docProps/app.xml".
  std::string joined = !target.empty() && target[0] == '/' ? std::string(target.substr(1)) : base + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    auto end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string seg = joined.substr(start, end - start);
    if (seg == "..") {
      // A ".." with nothing left to remove is dropped, so the path cannot climb above the
      // archive's root.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(std::move(seg));
    }
    start = end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// "BC12" -> column 54 (0-based 54), row 12. False for anything else.
bool parseRef(std::string_view ref, std::size_t& col, std::size_t& row) {
  std::size_t i = 0, c = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    // Letters are base-26 digits running from 1 to 26, with no zero: B gives 2, then C gives 2 *
    // 26 + 3 = 55, which is stored as 54.
    c = c * 26 + static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    // A fourth letter is refused at once, which also keeps c small. The limits below are the
    // format's last column, XFD (16384), and last row, 1048576.
    if (++i > 3) return false;
  }
  if (i == 0 || c > 16384) return false;
  std::size_t r = 0;
  auto [ptr, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  // The digits must run to the end of the reference, so "A1:B2" and "A1x" fail. The outputs are
  // written only on success, and the row stays 1-based while the column becomes 0-based.
  if (ec != std::errc() || ptr != ref.data() + ref.size() || r == 0 || r > 1048576) return false;
  col = c - 1;
  row = r;
  return true;
}

struct SheetEntry {
  std::string name;
  std::string part;  // empty when the workbook names no part for it
  bool worksheet = false;
};

}  // namespace

// The state behind a Workbook: load() fills the tables once, and later calls read sheet parts on
// demand from the still open archive. entries and names run in parallel, so an index into sheets()
// is also the index rows() takes.
struct Workbook::Impl {
  zip_t* archive = nullptr;
  Limits limits;
  // Grows over the whole life of the workbook and is never reset, so reading the same sheet twice
  // counts its bytes twice against maxTotalBytes.
  std::size_t bytesRead = 0;
  bool exceeded = false;
  bool date1904 = false;
  std::vector<SheetEntry> entries;
  std::vector<std::string> names;
  std::vector<std::string> sharedStrings;
  std::vector<std::string> styleFormats;  // the number format code of each cell style

  ~Impl() {
    // Discarding closes the archive without trying to write anything back.
    if (archive) zip_discard(archive);
  }

  bool has(const std::string& part) const { return zip_name_locate(archive, part.c_str(), ZIP_FL_NOCASE) >= 0; }

  // The part's bytes, never more than the caps allow.
  std::expected<std::string, Error> read(const std::string& part) {
    const zip_int64_t index = zip_name_locate(archive, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::unexpected(fmt::format("part {} is missing", part));
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!f) return std::unexpected(fmt::format("cannot read part {}: {}", part, zip_strerror(archive)));
    std::string out;
    char buf[64 * 1024];
    for (;;) {
      const zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {
        // The message belongs to the open file handle, so it is copied before the handle is
        // closed.
        std::string why = zip_file_strerror(f);
        zip_fclose(f);
        return std::unexpected(fmt::format("cannot read part {}: {}", part, why));
      }
      if (n == 0) break;
      const auto got = static_cast<std::size_t>(n);
      // The caps are tested on bytes actually unpacked, before they are appended, and not on the
      // size the archive declares. Reaching a cap exactly is accepted; one byte more refuses the
      // part.
      if (out.size() + got > limits.maxPartBytes || bytesRead + got > limits.maxTotalBytes) {
        zip_fclose(f);
        exceeded = true;
        return std::unexpected(fmt::format("part {} is larger than this reader accepts", part));
      }
      out.append(buf, got);
      bytesRead += got;
    }
    zip_fclose(f);
    return out;
  }

  std::expected<pugi::xml_document, Error> parse(const std::string& part) {
    auto bytes = read(part);
    if (!bytes) return std::unexpected(bytes.error());
    pugi::xml_document doc;
    // The extra flag keeps a text node of only whitespace when it is its parent's sole child.
    // Without it a run holding a single space between two words would vanish. load_buffer copies
    // its input, so the document may outlive the bytes.
    const auto res = doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) return std::unexpected(fmt::format("part {} is not readable XML: {}", part, res.description()));
    return doc;
  }

  // Relationship id -> (type, target part) of a part's relationships.
  std::expected<std::map<std::string, std::pair<std::string, std::string>>, Error> relationships(
      const std::string& part) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    // The relationships sit in a "_rels" folder beside the part: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", and the empty name gives the package's own "_rels/.rels".
    const std::string relsPart = folderOf(part) + "_rels/" + part.substr(folderOf(part).size()) + ".rels";
    // A part without a relationships file simply has none; that is not an error.
    if (!has(relsPart)) return out;
    auto doc = parse(relsPart);
    if (!doc) return std::unexpected(doc.error());
    eachChild(child(*doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
      // External targets lie outside the archive, so they must not be resolved to part names.
      if (std::string_view(r.attribute("TargetMode").value()) == "External") return;
      out[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                        resolveTarget(folderOf(part), r.attribute("Target").value())};
    });
    return out;
  }

  // Fills the tables that rows() and cellText() rely on, so it must succeed before either is used.
  // The order matters: package relationships lead to the workbook part, whose own relationships
  // lead to the sheets, shared strings and styles.
  std::expected<void, Error> load() {
    // The workbook part: named by the package relationships, else the usual name.
    std::string workbookPart = "xl/workbook.xml";
    auto rootRels = relationships("");
    if (!rootRels) return std::unexpected(rootRels.error());
    for (const auto& [id, rel] : *rootRels) {
      // Types are matched by their ending because the transitional and strict forms of the format
      // use different URI prefixes.
      if (endsWith(rel.first, "/officeDocument")) workbookPart = rel.second;
    }
    if (!has(workbookPart)) return std::unexpected(std::string("the archive holds no workbook"));
    auto workbook = parse(workbookPart);
    if (!workbook) return std::unexpected(workbook.error());
    auto rels = relationships(workbookPart);
    if (!rels) return std::unexpected(rels.error());

    const pugi::xml_node wb = child(*workbook, "workbook");
    if (!wb) return std::unexpected(std::string("the workbook part has no workbook element"));
    if (auto pr = child(wb, "workbookPr")) {
      const std::string_view v = attr(pr, "date1904").value();
      date1904 = v == "1" || v == "true";
    }
    eachChild(child(wb, "sheets"), "sheet", [&](pugi::xml_node s) {
      SheetEntry e{.name = attr(s, "name").value()};
      // A sheet whose relationship id is unknown keeps its place in the list with an empty part,
      // so the indexes of the others do not shift; rows() then refuses it. Chart sheets are listed
      // and refused in the same way.
      if (auto it = rels->find(attr(s, "id").value()); it != rels->end()) {
        e.part = it->second.second;
        e.worksheet = endsWith(it->second.first, "/worksheet");
      }
      names.push_back(e.name);
      entries.push_back(std::move(e));
    });

    std::string sharedPart, stylesPart;
    for (const auto& [id, rel] : *rels) {
      if (endsWith(rel.first, "/sharedStrings")) sharedPart = rel.second;
      if (endsWith(rel.first, "/styles")) stylesPart = rel.second;
    }
    if (!sharedPart.empty() && has(sharedPart)) {
      auto doc = parse(sharedPart);
      if (!doc) return std::unexpected(doc.error());
      // Cells refer to these strings by position, so an item without text still takes its slot.
      eachChild(child(*doc, "sst"), "si", [&](pugi::xml_node si) { sharedStrings.push_back(itemText(si)); });
    }
    if (!stylesPart.empty() && has(stylesPart)) {
      auto doc = parse(stylesPart);
      if (!doc) return std::unexpected(doc.error());
      const pugi::xml_node ss = child(*doc, "styleSheet");
      std::unordered_map<int, std::string> custom;
      // Custom codes must be collected before the cell styles below, which look them up by id.
      eachChild(child(ss, "numFmts"), "numFmt",
                [&](pugi::xml_node f) { custom[attr(f, "numFmtId").as_int(-1)] = attr(f, "formatCode").value(); });
      eachChild(child(ss, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        const int id = attr(xf, "numFmtId").as_int(0);
        auto it = custom.find(id);
        // One entry is pushed for each xf, because a cell's style number is the position here. A
        // custom code wins over the built-in one with the same id.
        styleFormats.push_back(it != custom.end() ? it->second : std::string(builtinFormat(id)));
      });
    }
    return {};
  }

  // The text a cell shows.
  std::string cellText(pugi::xml_node c) {
    const std::string_view type = attr(c, "t").value();
    if (type == "inlineStr") return itemText(child(c, "is"));
    const pugi::xml_node v = child(c, "v");
    const std::string raw = v.text().get();
    if (type == "s") {
      std::size_t i = 0;
      auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), i);
      // An index that is malformed or past the table shows as an empty cell and does not fail the
      // sheet.
      if (ec != std::errc() || ptr != raw.data() + raw.size() || i >= sharedStrings.size()) return {};
      return sharedStrings[i];
    }
    if (type == "b") return raw == "1" ? "TRUE" : (raw.empty() ? std::string() : "FALSE");
    // These types already carry their display text: a formula's string result, an error code such
    // as "#N/A", or an ISO date. Formulas are not evaluated; the stored value is used.
    if (type == "str" || type == "e" || type == "d") return raw;
    // A number, shown through the number format of its style.
    if (raw.empty()) return {};
    double value = 0;
    auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    // Text that is not wholly a number is shown as it stands.
    if (ec != std::errc() || ptr != raw.data() + raw.size()) return raw;
    std::string_view format;
    if (auto s = attr(c, "s")) {
      const auto index = static_cast<std::size_t>(s.as_uint(0));
      if (index < styleFormats.size()) format = styleFormats[index];
    }
    return formatNumber(value, format, date1904);
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
// The moves and the destructor are defined here because Impl is an incomplete type in the header,
// and unique_ptr needs the full type to delete it.
Workbook::~Workbook() = default;

std::expected<Workbook, std::string> Workbook::Open(std::string_view bytes, const Limits& limits) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer. It reads from the caller's bytes whenever a part is
  // opened, which is why they must outlive the workbook.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    return std::unexpected(why);
  }
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!archive) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it.
    zip_source_free(src);
    std::string why = fmt::format("not an .xlsx workbook ({})", zip_error_strerror(&err));
    zip_error_fini(&err);
    return std::unexpected(why);
  }
  zip_error_fini(&err);
  auto impl = std::make_unique<Impl>();
  // From here Impl owns the archive, so a failing load() closes it through the destructor.
  impl->archive = archive;
  impl->limits = limits;
  if (auto loaded = impl->load(); !loaded) return std::unexpected(loaded.error());
  return Workbook(std::move(impl));
}

const std::vector<std::string>& Workbook::sheets() const { return impl_->names; }

bool Workbook::exceededLimits() const { return impl_->exceeded; }

// Parses the sheet anew on each call and keeps no result. Rows and cells are placed by their own
// references where these move forward, otherwise directly after the previous one.
std::expected<std::vector<Row>, std::string> Workbook::rows(std::size_t index) {
  if (index >= impl_->entries.size()) return std::unexpected(std::string("no such sheet"));
  const SheetEntry& e = impl_->entries[index];
  if (!e.worksheet || e.part.empty()) return std::unexpected(fmt::format("sheet {} is not a worksheet", e.name));
  auto doc = impl_->parse(e.part);
  if (!doc) return std::unexpected(doc.error());
  const pugi::xml_node data = child(child(*doc, "worksheet"), "sheetData");

  std::vector<Row> rows;
  std::size_t cells = 0;  // slots held by the rows, gaps included
  std::size_t lastRow = 0;
  const Error tooLarge = fmt::format("sheet {} holds more cells than this reader accepts", e.name);
  bool overflow = false;
  eachChild(data, "row", [&](pugi::xml_node r) {
    if (overflow) return;
    std::size_t rowNumber = lastRow + 1;
    if (auto a = attr(r, "r")) {
      const std::string_view t = a.value();
      std::size_t n = 0;
      auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      // A row number counts only if it is beyond the last one. After row 5, a row marked 3 is
      // taken as row 6, so numbers strictly rise and the gap computed below cannot wrap around.
      if (ec == std::errc() && ptr == t.data() + t.size() && n > lastRow && n <= 1048576) rowNumber = n;
    }
    lastRow = rowNumber;
    Row row;
    std::size_t nextCol = 0;
    eachChild(r, "c", [&](pugi::xml_node c) {
      if (overflow) return;
      std::size_t col = nextCol, refRow = 0;
      if (auto ref = attr(c, "r")) {
        std::size_t parsedCol = 0;
        // A reference pointing backwards is ignored: after a cell in column C, "B7" lands in
        // column D. The row part of the reference is not used.
        if (parseRef(ref.value(), parsedCol, refRow) && parsedCol >= nextCol) col = parsedCol;
      }
      // Advanced before the empty check, so an empty cell still moves the following unreferenced
      // cells along.
      nextCol = col + 1;
      std::string text = impl_->cellText(c);
      if (text.empty()) return;  // empty cells are not padded out
      if (col + 1 > row.size()) {
        // After "A1", a cell "D1" grows the row from 1 to 4 slots and counts 3. The cap is checked
        // before resizing, so a few far-apart references cannot claim memory beyond it.
        const std::size_t grow = col + 1 - row.size();
        if (cells + grow > impl_->limits.maxCells) {
          overflow = true;
          return;
        }
        cells += grow;
        row.resize(col + 1);
      }
      row[col] = std::move(text);
    });
    // An empty row is not stored at once; it appears only as a gap if a later row has text, so
    // trailing empty rows are left out.
    if (overflow || row.empty()) return;
    if (rowNumber - 1 > rows.size()) {
      // With 2 rows stored and row 6 arriving, the gap is 3: the list grows to 5, and the push
      // below puts row 6 at index 5.
      const std::size_t gap = rowNumber - 1 - rows.size();
      if (cells + gap > impl_->limits.maxCells) {
        overflow = true;
        return;
      }
      cells += gap;  // each empty row counts as one slot
      rows.resize(rowNumber - 1);
    }
    rows.push_back(std::move(row));
  });
  if (overflow) {
    // Reported through the same flag as the byte caps, and it stays set for later calls.
    impl_->exceeded = true;
    return std::unexpected(tooLarge);
  }
  return rows;
}

}  // namespace norvale::xlsx
