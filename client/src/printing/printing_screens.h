#pragma once
// What the printing screens put into the main shell: the print settings screen (shown in the
// settings hub's "Print" tab) and the receipt pictures drawn once after a sign-in. Called once
// from main.

namespace norvale {

void registerPrintingScreens();

}  // namespace norvale
