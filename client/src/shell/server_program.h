#pragma once
// The server program the client carries: built beside the client, and run from a copy in the
// application-support folder, so that the server's data folder lies there.

#include <QString>
#include <expected>

namespace norvale {

// The program's file name on this system.
QString serverProgramName();

// The program the client carries: beside the client's own executable.
QString bundledServerProgram();

struct InstalledProgram {
  QString path;          // the copy to run
  bool written = false;  // false when the copy already had the program's bytes
};

// Makes `<folder>/<serverProgramName()>` a copy of `source` with the executable bits set. The
// copy is rewritten only when its size or SHA-256 differs from the source's; it is replaced in
// one step (a new file renamed over the old one), so a copy that is still running, or a failed
// write, never leaves a torn program.
std::expected<InstalledProgram, QString> installServerProgram(const QString& source, const QString& folder);

}  // namespace norvale
