#pragma once
// The shared controls of every screen, in one include.

#include "shell/controls/buttons.h"
#include "shell/controls/cached_remote_image.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/icons.h"
#include "shell/controls/numeric_keypad.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
