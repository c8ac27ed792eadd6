#pragma once
// What the shell library itself puts into the main shell: the settings hub as the "settings"
// screen, and the current shift (the holder emptied at start, the validation after a sign-in,
// the local shift forgotten at sign-out, the banner in the header and the shift gate on the
// shell's first appearance). Called once from main, before the session controller starts.

namespace norvale {

void registerShellScreens();

}  // namespace norvale
