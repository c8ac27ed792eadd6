#pragma once
// The files of the documentation page, built into the program (see assets.cmake).

#include <optional>
#include <span>
#include <string_view>

namespace norvale::docs {

struct EmbeddedFile {
  std::string_view name;   // path below the assets folder, e.g. "swagger-ui.css"
  std::string_view bytes;  // the file's content, exactly as on disk
};

// Every embedded file, sorted by name. Defined by the source the build generates.
std::span<const EmbeddedFile> embeddedFiles();

// The bytes of the file of that exact name, if it is embedded.
std::optional<std::string_view> findEmbeddedFile(std::string_view name);

}  // namespace norvale::docs
