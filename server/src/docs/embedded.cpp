/*
 * Looks an embedded file up by exact, case-sensitive name, walking the generated list in order.
 */
#include "docs/embedded.h"

namespace norvale::docs {

std::optional<std::string_view> findEmbeddedFile(std::string_view name) {
  for (const EmbeddedFile& file : embeddedFiles()) {
    if (file.name == name) return file.bytes;
  }
  return std::nullopt;
}

}  // namespace norvale::docs
