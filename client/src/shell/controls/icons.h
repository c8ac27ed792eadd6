#pragma once
// The screens' icons: glyphs of the embedded icon font, drawn at any size and colour.

#include <QChar>
#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;

namespace norvale {

// Code points of the icon font.
enum class Icon : char16_t {
  CheckCircle = 0xe86c,
  Check = 0xe5ca,
  Error = 0xe000,
  Warning = 0xe002,
  Info = 0xe88e,
  Lock = 0xe897,
  CloudOff = 0xe2c1,
  CloudDone = 0xe2bf,
  Sync = 0xe627,
  Refresh = 0xe5d5,
  Visibility = 0xe8f4,
  VisibilityOff = 0xe8f5,
  Search = 0xe8b6,
  Backspace = 0xe14a,
  Close = 0xe5cd,
  Logout = 0xe9ba,
  GroupOff = 0xe747,
  Person = 0xe7fd,
  Image = 0xe3f4,
  BrokenImage = 0xe3ad,
  TableChart = 0xe265,
  TableRestaurant = 0xeac6,
  Checklist = 0xe6b1,
  Category = 0xe574,
  People = 0xe7fb,
  CreditCard = 0xe870,
  BarChart = 0xe26b,
  Apps = 0xe5c3,
  Settings = 0xe8b8,
  PointOfSale = 0xf17e,
  Schedule = 0xe8b5,
  Add = 0xe145,
  Remove = 0xe15b,
  Print = 0xe8ad,
  Construction = 0xea3c,
};

QChar iconChar(Icon icon);
// The glyph drawn into a square of `size` logical pixels.
QPixmap iconPixmap(Icon icon, const QColor& color, int size);
QIcon iconOf(Icon icon, const QColor& color, int size = 24);
// A label showing the glyph; `color` and `size` can be changed later with setIcon().
QLabel* iconLabel(Icon icon, const QColor& color, int size);
void setIcon(QLabel* label, Icon icon, const QColor& color, int size);

}  // namespace norvale
