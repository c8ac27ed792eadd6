#pragma once
// The application's one light theme: every colour a screen uses, named by what it is for, and
// the font "FunnelDisplay" everywhere. Screens name colours only through this file: in code as
// `theme::danger`, in style sheets as `@danger` (see themed()).

#include <QColor>
#include <QString>
#include <QStringView>
#include <initializer_list>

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
// How a colour is written in a style sheet: "#RRGGBB", or "rgba(r, g, b, a)" when not opaque.
// Sheets never write it themselves: themed() puts every colour in.
QString css(const QColor& color);

// A colour a sheet names for itself, beside the theme's roles: the colour a caller gave (a
// button's, a chip's, a category's), or a shade made from one.
struct SheetColour {
  QStringView name;
  QColor color;
};

// The one way a colour gets into a style sheet: "@role" becomes that colour of the theme,
// "@role/NN" the colour at NN % opacity (e.g. "@brand/10"). `colours` names the sheet's own
// colours the same way ("@accent", "@accent/12"); they are looked up before the theme's roles.
// An unknown name is left as it is (and shows as a mistake in the look, never as a crash).
QString themed(const QString& sheet, std::initializer_list<SheetColour> colours = {});

// A font of the application's family at a pixel size (logical pixels) and weight.
QFont brandFont(int pixelSize, int weight = 400);

// Sets the palette, the font and the style sheet of the whole application.
void applyTheme(QApplication& app);

}  // namespace norvale
