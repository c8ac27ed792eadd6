#pragma once
// Text and gap helpers: every screen sets its words and spacing through these, so headings and
// gaps look the same everywhere. Style values that are not given come from the theme.

#include <QColor>
#include <QString>
#include <Qt>
#include <optional>

class QFrame;
class QLabel;
class QWidget;

namespace norvale {

struct TextStyle {
  std::optional<QColor> color;
  std::optional<QString> fontFamily;
  std::optional<int> fontWeight;  // 100..900
  std::optional<double> height;   // line height as a multiple of the font size
  std::optional<double> letterSpacing;
  bool ellipsis = false;    // cut with "…" instead of wrapping
  bool oneLine = false;     // neither wrapped nor cut: the label grows with its text
  std::optional<int> size;  // font size in logical pixels
  std::optional<Qt::Alignment> textAlign;
};

struct TitleStyle {
  std::optional<QColor> color;
  int fontWeight = 700;
  std::optional<int> size;
  std::optional<Qt::Alignment> textAlign;
};

QLabel* text(const QString& value, const TextStyle& style = {});

// Headings and title rows carry this property (true); the transient message keeps clear of them.
inline constexpr char kHeadingProperty[] = "norvaleHeading";
void markAsHeading(QWidget* widget);
// `text` in "FunnelDisplay", bold unless another weight is given.
QLabel* title(const QString& value, const TitleStyle& style = {});
// Sets the style on an existing label (for labels whose text or colour changes).
void styleLabel(QLabel* label, const TextStyle& style);

// Empty boxes: a vertical gap of `height`, a horizontal gap of `width`.
QWidget* br(int height);
QWidget* brw(int width);

// A form field in a box 30 % of the window wide with 20 below it.
QWidget* formItem(QWidget* field);
// A thin horizontal divider line.
QFrame* divider();

}  // namespace norvale
