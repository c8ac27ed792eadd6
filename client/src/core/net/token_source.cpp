#include "core/net/token_source.h"

namespace norvale {
namespace {
TokenSource* installed = nullptr;
}

TokenSource* tokenSource() { return installed; }
void setTokenSource(TokenSource* source) { installed = source; }

}  // namespace norvale
