#pragma once
// What the backup tests share: reading an archive back, checking a database file, the
// scratch folders a run leaves behind, and a clock the test moves.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/time.h"

namespace norvale::testing {

// The entries of a ZIP archive held in memory, in their order, with their contents.
struct ZipEntry {
  std::string name;
  std::string content;
  int compression = -1;
};

inline std::vector<ZipEntry> readZip(const std::string& bytes) {
  std::vector<ZipEntry> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  zip_error_fini(&err);
  if (!za) {
    if (src) zip_source_free(src);
    ADD_FAILURE() << "not a ZIP archive";
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    ZipEntry e{st.name, std::string(st.size, '\0'), st.comp_method};
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!f || zip_fread(f, e.content.data(), st.size) != static_cast<zip_int64_t>(st.size))
      ADD_FAILURE() << "cannot read " << st.name;
    if (f) zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_discard(za);
  return out;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Writes the database bytes to `dir`/name and answers PRAGMA integrity_check and one
// value of a query (empty when the query gives no row).
struct DatabaseCheck {
  std::string integrity;
  std::string value;
};
inline DatabaseCheck checkDatabase(const std::filesystem::path& dir, const std::string& bytes,
                                   const std::string& query) {
  const auto path = dir / "restored.db";
  writeFile(path, bytes);
  SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
  DatabaseCheck c;
  c.integrity = db.execAndGet("PRAGMA integrity_check").getString();
  SQLite::Statement st(db, query);
  if (st.executeStep()) c.value = st.getColumn(0).getString();
  return c;
}

// What a run left in the temporary folder.
inline std::vector<std::string> leftovers(const std::filesystem::path& tmp) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with("norvale-backup-") || n.starts_with("norvale_backup_")) names.push_back(n);
  }
  return names;
}

// A clock the test sets.
class TestClock {
 public:
  explicit TestClock(Time start) : now_(start) {}
  Time now() {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void set(Time t) {
    std::lock_guard lock(mutex_);
    now_ = t;
  }
  void advanceSeconds(int64_t s) { set(now().addSeconds(s)); }

 private:
  std::mutex mutex_;
  Time now_;
};

}  // namespace norvale::testing
