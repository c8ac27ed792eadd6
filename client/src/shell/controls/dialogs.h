#pragma once
// Routes every screen opens over the main window: the dialog (every one made by DialogFrame), the
// bottom sheet, the right-hand panel and the confirmation dialog. Each returns at once with its
// route (see Navigator::waitFor to wait for it to close).

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMargins>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/controls/buttons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class Route;

// --- the dialog ---

// A button of a dialog's foot: its words, and the kit's kind and look it is made in.
struct FootButton {
  QString label;
  ButtonKind kind = ButtonKind::Filled;
  ButtonLook look = {};
};

// How a foot's buttons stand: at the right edge (the aside at the left edge), in the middle,
// sharing the width evenly (one button then takes all of it), or apart: the aside and the cancel
// at the left edge, the primary and the others at the right.
enum class FootLayout { End, Centre, Even, Apart };

// The row of buttons at a dialog's foot, in this order: the aside, the cancel, the primary, the
// others.
struct DialogFoot {
  // Closes the dialog without an answer ("Cancel").
  std::optional<FootButton> cancel;
  // The dialog's action: its caller connects it, or gives DialogFrame::runOnPrimary what to run.
  std::optional<FootButton> primary;
  // Further actions, after the primary ("Save Order" after "Print & Save").
  QList<FootButton> more;
  // A quiet action apart from the others ("Delete" at the left edge).
  std::optional<FootButton> aside;
  FootLayout layout = FootLayout::End;
  int spacing = 8;
};

// The usual "Cancel": the text kind in the brand green, named "cancelButton" unless `name` says
// otherwise.
FootButton cancelFoot(ButtonSize size = ButtonSize::Compact, const QString& name = {},
                      const QColor& color = theme::brand);

struct DialogSpec {
  // The heading; none when empty. A glyph before it and a muted line under it when given.
  QString title;
  TitleStyle titleStyle = {.size = 22};
  std::optional<Icon> titleIcon;
  // The glyph's colour (the heading's when not given) and size (0: the heading's size + 4).
  std::optional<QColor> titleIconColor;
  int titleIconSize = 0;
  QString subtitle;
  // A cross at the heading's right edge, which closes the dialog; named `closeName`, its glyph
  // `closeSize` pixels.
  bool closeButton = false;
  QString closeName = QStringLiteral("dialogClose");
  int closeSize = 16;
  // A widget at the heading's right edge, before the cross (an "Add" beside a picker's title).
  QWidget* titleAside = nullptr;
  // The first row of the body; DialogFrame::column() takes more.
  QWidget* body = nullptr;
  std::optional<DialogFoot> foot;
  // The card's size (0: as its content asks), at most `maxHeight` high when given, and the room
  // inside its edge.
  int width = 0;
  int height = 0;
  int maxHeight = 0;
  QMargins margins{25, 25, 25, 25};
  // Between the body's rows; from the heading to the body and from the body to the foot as well
  // unless given.
  int spacing = 12;
  std::optional<int> titleGap;
  std::optional<int> footGap;
  // The frame's object name, and the barrier's accessibility name (the title when empty).
  QString name = QStringLiteral("dialogFrame");
  QString label;
  // The frame is the card itself, and so the route's content; otherwise the card holds it.
  bool ownCard = false;
};

// The one frame of every dialog: the heading, the body's column, a line for a refusal and the
// foot, on a white card with rounded corners in the middle of the window. A dialog of its own
// class derives from it; any other is made as one and filled through column().
class DialogFrame : public QWidget {
  Q_OBJECT

 public:
  explicit DialogFrame(DialogSpec spec, QWidget* parent = nullptr);

  // The column the body is laid out in, between the heading and the foot.
  QVBoxLayout* column() const { return column_; }
  QLabel* heading() const { return heading_; }
  QToolButton* headingClose() const { return close_; }
  QPushButton* footCancel() const { return cancel_; }
  QPushButton* footPrimary() const { return primary_; }
  QPushButton* footAside() const { return aside_; }
  const QList<QPushButton*>& footMore() const { return more_; }
  // The foot's row, the gap above it included (hidden, it takes no room).
  QWidget* footRow() const { return foot_; }

  // The line above the foot (red) that tells why the dialog's action was refused; the empty text
  // hides it. It is named "dialogProblem".
  QLabel* problemLine() const { return problem_; }
  void showProblem(const QString& message);

  // While busy the primary shows its activity ring and takes no press; "Cancel", Escape and a
  // tap outside still close the dialog.
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

  // What a press of the primary runs, the dialog staying open meanwhile (busy, so one press runs
  // it once): an answer with words is a refusal, shown on the problem line, and the dialog stays
  // for another try; no answer closes the dialog with true. `run` may close the dialog itself;
  // what it awaits must take its parts by value, since the dialog may be closed under it.
  using Run = std::function<QCoro::Task<std::optional<QString>>()>;
  void runOnPrimary(Run run);

  // Opens the dialog in the middle of the window; a tap outside, or Escape, closes it when
  // `dismissible`.
  Route* open(bool dismissible = true);
  // The route the dialog is open on, or null.
  Route* route() const;
  // Closes the dialog's route with `result`; false when it is not open.
  bool close(const QVariant& result = {});

 private:
  QCoro::Task<void> runPrimary();
  void putFootLast();

  DialogSpec spec_;
  QLabel* heading_ = nullptr;
  QToolButton* close_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QLabel* problem_ = nullptr;
  QWidget* foot_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* aside_ = nullptr;
  QList<QPushButton*> more_;
  Run run_;
  bool busy_ = false;
};

// A dialog whose content lays out its own heading and foot, on the dialog's card.
Route* showDialog(QWidget* content, bool dismissible = true);

// --- the other routes ---

// Opens `content` on a white sheet rising from the bottom edge of the window, as high as it
// needs (the top of the window stays free) and as wide as it asks; a tap above it, or Escape,
// closes it.
Route* showBottomSheet(QWidget* content);

// Opens a panel at the right edge of the window, the window's full height and `width` wide (45 %
// of the window, but at least 560 where the window allows, when not given), sliding in: the title and a close button over a divider, then
// `content` with 20 around it. A tap on the dimmed barrier closes it.
Route* showSidebar(QWidget* content, const QString& title, std::optional<int> width = std::nullopt);

// The one confirmation dialog of the application, 380 wide: `heading`, then `message` (or
// `body`, for a question that needs more than words), then "Cancel" and the button `action`
// filled in the colour of `tone`. True only when `action` was pressed; "Cancel", a tap outside
// or Escape answer false. The dialog is closed before the answer comes back.
QCoro::Task<bool> confirm(QString heading, QString message, QString action, Tone tone = Tone::Danger);
QCoro::Task<bool> confirm(QString heading, QWidget* body, QString action, Tone tone = Tone::Danger);

// Fits the dialog route holding `inside` to its content again (after a message appeared or went
// away), so nothing is pushed off the card. Outside a route it does nothing.
void refitRoute(QWidget* inside);

}  // namespace norvale
