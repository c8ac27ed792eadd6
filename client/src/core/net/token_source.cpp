/*
 * Holds one process-wide token source, not owned: null until installed, replaced by each
 * setTokenSource call.
 */
#include "core/net/token_source.h"

namespace norvale {
namespace {
TokenSource* g_installedSource = nullptr;
}

TokenSource* tokenSource() { return g_installedSource; }
void setTokenSource(TokenSource* source) { g_installedSource = source; }

}  // namespace norvale
