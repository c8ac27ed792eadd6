#include "shell/shift/shift_gate_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/money/money.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_dialog_frame.h"
#include "core/util/date_texts.h"

namespace norvale {
namespace {

const QString kOpeningCash = QStringLiteral("openingCash");
const QString kOpeningNotes = QStringLiteral("openingNotes");

QWidget* dialogBody(const QString& name, int width) {
  auto* body = new QWidget;
  body->setObjectName(name);
  body->setFixedWidth(width);
  return body;
}

}  // namespace

Route* showOpenShiftForm(const AppUser& staff) {
  QWidget* body = dialogBody(QStringLiteral("openShiftForm"), 440);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title(QStringLiteral("Open Shift"), {.size = 24}));
  column->addWidget(br(8));
  QLabel* intro =
      text(QStringLiteral("Start a new shift for %1. Enter opening cash and an optional note.").arg(staff.name),
           {.color = theme::textMuted, .size = 15});
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(br(20));

  QLineEdit* cash = shift_dialog::cashInput(QStringLiteral("openingCashField"), QStringLiteral("0"));
  auto* cashField = new FormField(QStringLiteral("Opening Cash"), cash);
  cashField->noteWidget()->setObjectName(QStringLiteral("openingCashError"));
  column->addWidget(cashField);
  column->addWidget(br(14));
  QPlainTextEdit* notes = multiLineInput(3, QStringLiteral("Optional note"));
  notes->setObjectName(QStringLiteral("openingNotesField"));
  column->addWidget(new FormField(QStringLiteral("Opening Notes"), notes));
  column->addWidget(br(22));

  auto* buttons = new QHBoxLayout;
  QPushButton* cancel =
      textButton(QStringLiteral("Cancel"), {}, {.size = ButtonSize::Regular, .name = QStringLiteral("cancelButton")});
  QPushButton* open = filledButton(QStringLiteral("Open Shift"), {},
                                   {.icon = Icon::LockOpen, .size = ButtonSize::Regular,
                                    .name = QStringLiteral("openShiftButton")});
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(open);
  column->addLayout(buttons);

  Route* route = showDialog(body, false);
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { Navigator::instance().close(route); });
  const auto submit = [route, cash, notes, cashField] {
    // A text that is no amount is refused, never taken as 0: the opening cash is the base of
    // every later drawer figure of the shift.
    const auto amount = parseDisplayAmountChecked(cash->text());
    QString problem;
    if (!amount) {
      problem = amount.error();
    } else if (*amount < 0) {
      problem = QStringLiteral("Opening cash cannot be negative.");
    }
    if (!problem.isEmpty()) {
      cashField->setError(problem);
      cash->setFocus();
      cash->selectAll();
      return;
    }
    Navigator::instance().close(route, QVariantMap{{kOpeningCash, QVariant::fromValue<qlonglong>(*amount)},
                                                   {kOpeningNotes, notes->toPlainText().trimmed()}});
  };
  QObject::connect(open, &QPushButton::clicked, route, submit);
  QObject::connect(cash, &QLineEdit::returnPressed, route, submit);
  QObject::connect(cash, &QLineEdit::textEdited, cashField, [cashField] { cashField->setError({}); });
  cash->setFocus();
  cash->selectAll();
  return route;
}

std::optional<OpenShiftRequest> openShiftRequestOf(const QVariant& result) {
  if (result.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = result.toMap();
  if (!map.contains(kOpeningCash)) return std::nullopt;
  return OpenShiftRequest{map.value(kOpeningCash).toLongLong(), map.value(kOpeningNotes).toString()};
}

Route* showResumeShiftDialog(const AppUser& staff, const ShiftModel& shift) {
  QWidget* body = dialogBody(QStringLiteral("resumeShiftDialog"), 440);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  heading->addWidget(iconLabel(Icon::Badge, theme::success, 30));
  heading->addWidget(title(QStringLiteral("Resume Shift"), {.size = 24}), 1);
  column->addLayout(heading);
  column->addWidget(br(10));
  QLabel* intro = text(QStringLiteral("An active shift already exists for %1.").arg(staff.name),
                       {.color = theme::textMuted, .size = 15});
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(br(16));

  QFrame* box = infoBox(QStringLiteral("shiftInfoBox"));
  auto* rows = new QGridLayout(box);
  rows->setContentsMargins(16, 14, 16, 14);
  rows->setHorizontalSpacing(16);
  rows->setVerticalSpacing(10);
  const QList<QPair<QString, QString>> details{
      {QStringLiteral("Staff"), staff.name},
      {QStringLiteral("Opened"),
       shift.openedAt ? shortDateTime(*shift.openedAt) : QStringLiteral("Unknown time")},
      {QStringLiteral("Opening Cash"), moneyText(shift.openingCash)},
      {QStringLiteral("Expected Cash"), moneyText(shift.expectedCash)},
  };
  for (int i = 0; i < details.size(); ++i) {
    rows->addWidget(text(details[i].first, {.color = theme::textMuted, .size = 14}), i, 0);
    QLabel* value = text(details[i].second, {.fontWeight = 700, .size = 14, .textAlign = Qt::AlignRight});
    value->setObjectName(QStringLiteral("detail%1").arg(i));
    rows->addWidget(value, i, 1);
  }
  column->addWidget(box);
  column->addWidget(br(14));
  QLabel* note = text(QStringLiteral("Resume this shift to continue creating orders and taking payments."),
                      {.color = theme::textMuted, .size = 14});
  note->setWordWrap(true);
  column->addWidget(note);
  column->addWidget(br(22));

  auto* buttons = new QHBoxLayout;
  QPushButton* cancel =
      textButton(QStringLiteral("Cancel"), {}, {.size = ButtonSize::Regular, .name = QStringLiteral("cancelButton")});
  QPushButton* resume = filledButton(QStringLiteral("Resume Shift"), {},
                                     {.icon = Icon::PlayArrow, .size = ButtonSize::Regular,
                                      .name = QStringLiteral("resumeShiftButton")});
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(resume);
  column->addLayout(buttons);

  Route* route = showDialog(body, false);
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { Navigator::instance().close(route, false); });
  QObject::connect(resume, &QPushButton::clicked, route, [route] { Navigator::instance().close(route, true); });
  resume->setFocus();
  return route;
}

}  // namespace norvale
