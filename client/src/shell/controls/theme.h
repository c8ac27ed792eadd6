#pragma once
// The application's colours and its one light theme: a palette grown from the brand green and
// the font "FunnelDisplay" everywhere.

#include <QColor>

class QApplication;
class QFont;

namespace norvale {

namespace colors {
inline const QColor brand{0x0D, 0x66, 0x46};      // the seed colour 0xFF0D6646
inline const QColor brandPale{0xE7, 0xF3, 0xEE};  // selected cards, tinted header
inline const QColor green600{0x43, 0xA0, 0x47};   // success messages
inline const QColor red{0xF4, 0x43, 0x36};
inline const QColor red600{0xE5, 0x39, 0x35};
inline const QColor red700{0xD3, 0x2F, 0x2F};  // failures and refusals
inline const QColor orange{0xFF, 0x98, 0x00};  // warnings
inline const QColor amber{0xFF, 0xC1, 0x07};
inline const QColor grey50{0xFA, 0xFA, 0xFA};
inline const QColor grey100{0xF5, 0xF5, 0xF5};
inline const QColor grey200{0xEE, 0xEE, 0xEE};
inline const QColor grey400{0xBD, 0xBD, 0xBD};
inline const QColor grey600{0x75, 0x75, 0x75};
inline const QColor nearBlack{0x1C, 0x1B, 0x1F};   // keypad labels and icons
inline const QColor background{0xF4, 0xF7, 0xF5};  // behind cards
}  // namespace colors

// A font of the application's family at a pixel size (logical pixels) and weight.
QFont brandFont(int pixelSize, int weight = 400);

// Sets the palette, the font and the style sheet of the whole application.
void applyTheme(QApplication& app);

}  // namespace norvale
