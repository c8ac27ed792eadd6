#pragma once
// The application's one light theme: every colour a screen uses, named by what it is for, and
// the font "FunnelDisplay" everywhere. Screens name colours only through this file: in code as
// `theme::danger`, in style sheets as `@danger` (see themed()).

#include <QColor>
#include <QString>

#include "shell/controls/theme_roles.h"

class QApplication;
class QFont;

namespace norvale {

namespace theme {

#define NORVALE_THEME_COLOR(role, r, g, b) inline const QColor role{r, g, b};
NORVALE_THEME_ROLES(NORVALE_THEME_COLOR)
#undef NORVALE_THEME_COLOR

}  // namespace theme

// What an action means to the person asked about it, and its colour.
enum class Tone {
  Brand,    // an ordinary step
  Danger,   // deletes, voids or throws away
  Warning,  // can be undone, but costs something
  Info,     // changes a setting
};
QColor toneColor(Tone tone);

// The colour at an opacity between 0 and 1, for tints and shadows.
QColor withAlpha(const QColor& color, double alpha);
// The colour as a style sheet value: "#RRGGBB", or "rgba(r, g, b, a)" when not opaque.
QString css(const QColor& color);

// A style sheet with the theme's colours put in: "@role" becomes that colour of the theme,
// "@role/NN" the colour at NN % opacity (e.g. "@brand/10"). An unknown role is left as it is
// (and shows as a mistake in the look, never as a crash).
QString themed(const QString& sheet);

// A font of the application's family at a pixel size (logical pixels) and weight.
QFont brandFont(int pixelSize, int weight = 400);

// Sets the palette, the font and the style sheet of the whole application.
void applyTheme(QApplication& app);

}  // namespace norvale
