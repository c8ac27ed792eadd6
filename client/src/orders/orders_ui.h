#pragma once
// The look shared by the orders, tables and delivery screens: the colours that tell a state,
// the extra glyphs of the icon font they use, their buttons and the date texts.

#include <QColor>
#include <QDateTime>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include "core/util/display_words.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"

class QLabel;
class QFrame;

namespace norvale {

class ActivityIndicator;

namespace tint {
inline const QColor brand{0x0D, 0x66, 0x46};
inline const QColor success{0x38, 0x8E, 0x3C};
inline const QColor warning{0xF5, 0x7C, 0x00};
inline const QColor danger{0xD3, 0x2F, 0x2F};
inline const QColor neutral{0x45, 0x5A, 0x64};
inline const QColor table{0x00, 0x79, 0x6B};
inline const QColor info{0x19, 0x76, 0xD2};
inline const QColor grey{0x75, 0x75, 0x75};
inline const QColor paleGrey{0xF4, 0xF6, 0xF5};
inline const QColor border{0xE0, 0xE4, 0xE2};
}  // namespace tint

// Glyphs of the icon font beyond the shell's list.
namespace glyph {
inline constexpr Icon PendingActions = static_cast<Icon>(0xf1bb);
inline constexpr Icon DeliveryDining = static_cast<Icon>(0xea72);
inline constexpr Icon ShoppingBag = static_cast<Icon>(0xf1cc);
inline constexpr Icon Payments = static_cast<Icon>(0xef63);
inline constexpr Icon Inbox = static_cast<Icon>(0xe156);
inline constexpr Icon ErrorOutline = static_cast<Icon>(0xe001);
inline constexpr Icon Storefront = static_cast<Icon>(0xea12);
inline constexpr Icon Badge = static_cast<Icon>(0xea67);
inline constexpr Icon LocalShipping = static_cast<Icon>(0xe558);
inline constexpr Icon Edit = static_cast<Icon>(0xe3c9);
inline constexpr Icon Receipt = static_cast<Icon>(0xe8b0);
inline constexpr Icon AssignmentReturn = static_cast<Icon>(0xe860);
inline constexpr Icon Block = static_cast<Icon>(0xe14b);
inline constexpr Icon Chair = static_cast<Icon>(0xefed);
inline constexpr Icon Restaurant = static_cast<Icon>(0xe56c);
inline constexpr Icon ArrowForward = static_cast<Icon>(0xe5c8);
inline constexpr Icon PersonAdd = static_cast<Icon>(0xe7fe);
inline constexpr Icon History = static_cast<Icon>(0xe889);
inline constexpr Icon Pending = static_cast<Icon>(0xef64);
inline constexpr Icon DirectionsCar = static_cast<Icon>(0xe531);
inline constexpr Icon Phone = static_cast<Icon>(0xe0cd);
inline constexpr Icon Event = static_cast<Icon>(0xe878);
inline constexpr Icon Delete = static_cast<Icon>(0xe872);
}  // namespace glyph

// A button with a coloured outline, icon and label on white.
QPushButton* outlinedButton(Icon icon, const QString& label, const QColor& color = tint::brand);
// A button filled with the colour, white icon and label.
QPushButton* filledButton(Icon icon, const QString& label, const QColor& color = tint::brand);
// A flat button with a coloured label.
QPushButton* textButton(const QString& label, const QColor& color = tint::brand);
// A round icon-only button.
QToolButton* iconButton(Icon icon, const QString& tooltip, const QColor& color = tint::brand, int size = 22);

// A filled button that shows a small spinner instead of its label while busy; busy or not
// enabled, it takes no press.
class BusyButton : public QPushButton {
  Q_OBJECT

 public:
  BusyButton(const QString& label, const QColor& color, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

 private:
  QString label_;
  bool busy_ = false;
  ActivityIndicator* spinner_;
};

// Fits the dialog route holding `inside` to its content again (after a message appeared or went
// away), so nothing is pushed off the card.
void refitRoute(QWidget* inside);

// The colour at an opacity, for tints.
QColor withAlpha(const QColor& color, double alpha);

// Date texts in English whatever the system's language.
// "05 Mar, 09:30 AM"
QString shortDateTime(const QDateTime& t);
// "Wednesday, 05 Mar 2025 • 09:30 AM"
QString longDateTime(const QDateTime& t);
// "09:30 AM"
QString clockTime(const QDateTime& t);

}  // namespace norvale
