// What the shift's sheet and dialogs share: the drawer's figures, whose shift it is, cash typed.
#include "shell/shift/shift_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/cache/app_user_db.h"
#include "core/money/money.h"
#include "core/net/refusal_words.h"
#include "core/util/display_words.h"
#include "shell/controls/currency.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale::shift_parts {

// The label has the stretch, so the amount sits at the right edge whatever the label's length.
// `name` becomes both the object name and the style selector below.
QWidget* infoRow(const QString& label, double amount, bool last, const QString& name) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(text(label, {.color = theme::textMuted, .size = 14}), 1);
  layout->addWidget(new Currency(QJsonValue(amount), {.size = 14, .iconSize = 13}));
  // Bound to the row by its name, so that the label and amount inside do not get a border of their
  // own.
  if (!last) row->setStyleSheet(themed(QStringLiteral("QWidget#%1 { border-bottom: 1px solid @divider; }")).arg(name));
  return row;
}

namespace {

// The true minus sign, U+2212, rather than the hyphen, to match the "+" in the sign column.
const QString kMinus = QString(QChar(0x2212));

// A small heading inside a figures box.
QLabel* groupHeading(const QString& words) {
  QLabel* heading = text(words, {.color = theme::textMuted, .fontWeight = 700, .size = 12});
  heading->setContentsMargins(0, 0, 0, 2);
  return heading;
}

// One term of a sum: its sign, its label and its amount; the sum's own row is bold over a rule.
QWidget* termRow(const QString& sign, const QString& label, double amount, const QString& name, bool total = false) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, total ? 6 : 3, 0, 3);
  layout->setSpacing(6);
  QLabel* signLabel = text(sign, {.color = theme::textMuted, .fontWeight = 700, .size = 14});
  // The sign column keeps its width when the sign is empty, as for the opening cash, so the labels
  // line up in all rows of the box.
  signLabel->setFixedWidth(14);
  layout->addWidget(signLabel);
  const int weight = total ? 700 : 400;
  layout->addWidget(text(label, {.color = total ? theme::text : theme::textMuted, .fontWeight = weight, .size = 14}),
                    1);
  layout->addWidget(new Currency(QJsonValue(amount), {.size = 14, .iconSize = 13, .fontWeight = weight}));
  // Only the total has a line, and it lies above the row, as under a written sum. The selector
  // keeps it off the row's children.
  if (total) row->setStyleSheet(themed(QStringLiteral("QWidget#%1 { border-top: 1px solid @inactive; }")).arg(name));
  return row;
}

// Both boxes use this column, so the drawer and card rows have the same insets.
QVBoxLayout* figuresColumn(QFrame* box) {
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(16, 8, 16, 6);
  rows->setSpacing(0);
  return rows;
}

// The sum of the drawer's terms; the server's expected cash unless the drawer ran below nothing.
double drawerSum(const ShiftModel& shift) {
  // Refunds, voids, expenses and cash paid out are held as positive amounts and subtracted here.
  // For example, opening 100, sales 250, paid in 20, paid out 30, refunds 10, voids 0 and expenses
  // 40 give 290. Expenses come from the shift itself, not from its drawer figures.
  const ShiftDrawerFigures& d = shift.drawer;
  return shift.openingCash + d.cashSales + d.cashPaidIn - d.cashPaidOut - d.cashRefunds - d.cashVoids -
         shift.totalExpenses;
}

}  // namespace

// The rows show the same terms, with the same signs, as drawerSum() adds up. A new term has to go
// into both, or the line at the foot would appear for a drawer that is in order.
QFrame* drawerFiguresBox(const ShiftModel& shift) {
  namespace w = shift_words;
  const ShiftDrawerFigures& d = shift.drawer;
  QFrame* box = infoBox(QStringLiteral("shiftFigures"));
  QVBoxLayout* rows = figuresColumn(box);
  rows->addWidget(groupHeading(QStringLiteral("In the drawer")));
  rows->addWidget(termRow(QString(), w::openingCash, shift.openingCash, QStringLiteral("rowOpening")));
  rows->addWidget(termRow(QStringLiteral("+"), w::cashSales, d.cashSales, QStringLiteral("rowCashSales")));
  rows->addWidget(termRow(QStringLiteral("+"), w::cashIn, d.cashPaidIn, QStringLiteral("rowCashIn")));
  rows->addWidget(termRow(kMinus, w::cashOut, d.cashPaidOut, QStringLiteral("rowCashOut")));
  rows->addWidget(termRow(kMinus, w::cashRefunds, d.cashRefunds, QStringLiteral("rowCashRefunds")));
  rows->addWidget(termRow(kMinus, w::cashVoids, d.cashVoids, QStringLiteral("rowCashVoids")));
  rows->addWidget(termRow(kMinus, w::expenses, shift.totalExpenses, QStringLiteral("rowExpenses")));
  // The server's expected cash, as every other place shows it.
  rows->addWidget(
      termRow(QStringLiteral("="), w::expectedCash, shift.expectedCash, QStringLiteral("rowDrawerSum"), true));
  // For example, opening 100, cash sales 50 and 180 paid out make -30, while the server's figure
  // stops at 0. The rows above would then not add up to the total shown, so the line names the
  // -30.
  if (const double sum = drawerSum(shift); sum != shift.expectedCash) {
    QLabel* below = text(QStringLiteral("The terms come to ") + toDisplayPrice(sum) +
                             QStringLiteral(": more cash left the drawer than it held."),
                         {.color = theme::warningDeep, .size = 12});
    below->setObjectName(QStringLiteral("drawerBelowNothing"));
    below->setWordWrap(true);
    rows->addWidget(below);
  }
  return box;
}

// The rows carry no signs and no total on purpose: the payments are already net, so taking the
// refunds and voids off again would count them twice. The payments come from the shift, the other
// two from its drawer figures.
QFrame* cardFiguresBox(const ShiftModel& shift) {
  namespace w = shift_words;
  QFrame* box = infoBox(QStringLiteral("cardFigures"));
  QVBoxLayout* rows = figuresColumn(box);
  rows->addWidget(groupHeading(QStringLiteral("Card and other methods (not in the drawer)")));
  rows->addWidget(termRow(QString(), w::cardPayments, shift.totalCardPayments, QStringLiteral("rowCardPayments")));
  rows->addWidget(termRow(QString(), w::cardRefunds, shift.drawer.cardRefunds, QStringLiteral("rowCardRefunds")));
  rows->addWidget(termRow(QString(), w::cardVoids, shift.drawer.cardVoids, QStringLiteral("rowCardVoids")));
  return box;
}

// Checks run from the most specific to the general: a comma gets its own message, then blank text,
// text that does not parse and negative amounts share the caller's `invalid`. Zero is accepted,
// since a drawer may be counted as empty.
std::expected<qint64, QString> bookedAmount(const QString& typed, const QString& invalid) {
  const QString trimmed = typed.trimmed();
  if (trimmed.contains(QLatin1Char(','))) {
    return std::unexpected(QStringLiteral("Enter the amount without commas, for example 1000 or 1000.50."));
  }
  if (trimmed.isEmpty()) return std::unexpected(invalid);
  const auto amount = parseDisplayAmountChecked(trimmed);
  if (!amount || *amount < 0) return std::unexpected(invalid);
  return *amount;
}

// The input hint only suggests a number keyboard to the platform; it does not limit what can be
// typed or pasted. The text therefore has to be parsed when the dialog is submitted.
QLineEdit* cashInput(const QString& name, const QString& initial) {
  QLineEdit* input = textInput(QStringLiteral("0"));
  input->setObjectName(name);
  input->setText(initial);
  input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  input->setFont(brandFont(16, 500));
  input->setMinimumHeight(44);
  return input;
}

// A returned sentence is for the caller to show in its dialog; none means the message has been
// shown already and the caller has nothing left to do. Both tests are needed, as a closed route
// may not have been destroyed yet.
std::optional<QString> refusalFor(const QPointer<Route>& route, const QString& message) {
  if (route && !route->isClosed()) return refusalSentence(message);
  showFailure(message);
  return std::nullopt;
}

// Tries the name on the shift, then the staff list by id, then generic words, so the result is
// usable even for a person this device does not know. A name of spaces counts as missing.
QString ownerOf(const ShiftModel& shift) {
  if (shift.staffName && !shift.staffName->trimmed().isEmpty()) return *shift.staffName;
  if (const auto person = AppUserDB::get(shift.staffId)) return person->name;
  return QStringLiteral("Staff member");
}

}  // namespace norvale::shift_parts
