/*
 * Lays a finished report out as a dialog and sends it to the default printer. The constructor
 * builds the header, the chips, a scrolling stack of section cards and the print button from the
 * dialog's own copy of the report, and open() then fits the dialog to the window. A click on the
 * button starts a coroutine that renders the report to bytes, waits for the USB printer and
 * announces the outcome. The dialog may be gone before that wait ends, so the code after it works
 * from locals and a guarded pointer. setPrinting() keeps the flag, the buttons and the ring in
 * step.
 */
#include "reports/report_preview_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "printing/printer_service.h"
#include "printing/receipt_configs.h"
#include "reports/report_receipt_controller.h"
#include "shell/controls/controls.h"

namespace norvale {
namespace {

// The constructor's margins and the size limits in open() both use this value, so changing it
// affects both.
constexpr int kCardPadding = 25;  // the room inside the dialog card's edge

QLabel* wrapped(const QString& value, const TextStyle& style) {
  QLabel* label = text(value, style);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

constexpr int kChipTextWidth = 300;  // a longer line is cut with an ellipsis (whole in its tooltip)

QFrame* chip(const QString& line) {
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("metaChip"));
  frame->setStyleSheet(themed(QStringLiteral("QFrame#metaChip { background: @brandPale; border-radius: 10px; }")));
  // Fixed in both directions, so the chip keeps the size of its text instead of being stretched by
  // the row.
  frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(10, 4, 10, 4);
  QLabel* label = text(line, {.color = theme::brand, .fontWeight = 600, .oneLine = true, .size = 12});
  label->setObjectName(QStringLiteral("metaChipText"));
  // Measured in the label's own font, since the limit is a width in pixels and not a number of
  // characters. A line exactly at the limit stays whole and gets no tooltip.
  const QFontMetrics metrics(label->font());
  if (metrics.horizontalAdvance(line) > kChipTextWidth) {
    label->setText(metrics.elidedText(line, Qt::ElideRight, kChipTextWidth));
    label->setToolTip(line);
  }
  row->addWidget(label);
  return frame;
}

// The chips on one line; when they are wider than the dialog the line scrolls sideways.
QScrollArea* chipLine(const QStringList& lines) {
  auto* strip = new QWidget;
  strip->setObjectName(QStringLiteral("metaChips"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (const QString& line : lines) row->addWidget(chip(line));
  // Takes up the spare width, which keeps a few short chips together at the left.
  row->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("metaChipLine"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Handed over once its row is filled, so that the size hint read below already covers the chips.
  scroll->setWidget(strip);
  // The strip cannot scroll vertically, so its height reserves room for the horizontal bar;
  // without it the bar would cover part of the chips when it appears.
  scroll->setFixedHeight(strip->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
  return scroll;
}

}  // namespace

// Builds a card once from the section and keeps no reference to it. The note and the "No data
// available" line are decided separately: a note also shows above existing rows, and a section
// with a note but no rows shows both.
PreviewSectionCard::PreviewSectionCard(const PrintableReportSection& section, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("previewSection"));
  setStyleSheet(
      themed(QStringLiteral("QFrame#previewSection { background: @fillLight; border: 1px solid @divider;"
                            " border-radius: 14px; }")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  QLabel* heading = title(section.title, {.color = theme::text, .size = 16});
  heading->setObjectName(QStringLiteral("previewSectionTitle"));
  column->addWidget(heading);
  if (section.emptyText && !section.emptyText->trimmed().isEmpty()) {
    QLabel* note = wrapped(*section.emptyText, {.color = theme::textMuted, .size = 12});
    note->setObjectName(QStringLiteral("previewSectionNote"));
    column->addWidget(note);
  }
  if (section.rows.isEmpty()) {
    QLabel* none = text(QStringLiteral("No data available"), {.color = theme::textMuted, .size = 13});
    none->setObjectName(QStringLiteral("previewSectionEmpty"));
    column->addWidget(none);
    // Leaves before the grid is made, so a section without rows ends at the message.
    return;
  }
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(6);
  // The label column takes the spare width, which pushes the values to the right edge.
  grid->setColumnStretch(0, 1);
  int line = 0;
  for (const PrintableReportRow& row : section.rows) {
    QLabel* label = wrapped(row.label, {.color = theme::text, .fontWeight = row.bold ? 600 : 500, .size = 14});
    label->setObjectName(QStringLiteral("previewRowLabel"));
    QLabel* value = wrapped(row.value, {.color = theme::text,
                                        .fontWeight = row.bold ? 700 : 500,
                                        .size = 14,
                                        .textAlign = Qt::AlignRight | Qt::AlignTop});
    value->setObjectName(QStringLiteral("previewRowValue"));
    value->setWordWrap(false);  // an amount stays on one line; the label beside it wraps instead
    grid->addWidget(label, line, 0, Qt::AlignTop);
    grid->addWidget(value, line, 1, Qt::AlignTop | Qt::AlignRight);
    ++line;
  }
  column->addLayout(grid);
}

// Both arguments are moved into members first, so the body has to read report_ and not the emptied
// parameter.
ReportPreviewDialog::ReportPreviewDialog(PrintableReportData report, QString optionTitle, QWidget* parent)
    : DialogFrame({.margins = {kCardPadding, kCardPadding, kCardPadding, kCardPadding},
                   .spacing = 14,
                   .name = QStringLiteral("reportPreview")},
                  parent),
      report_(std::move(report)),
      optionTitle_(std::move(optionTitle)) {
  QVBoxLayout* column = this->column();

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  QLabel* heading = title(report_.title, {.color = theme::brand, .size = 22});
  heading->setObjectName(QStringLiteral("previewTitle"));
  QLabel* subtitle = text(report_.subtitle, {.color = theme::textMuted, .fontWeight = 500, .size = 14});
  subtitle->setObjectName(QStringLiteral("previewSubtitle"));
  titles->addWidget(heading);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  close_ = new QToolButton;
  close_->setObjectName(QStringLiteral("previewClose"));
  close_->setIcon(iconOf(Icon::Close, theme::text, 24));
  close_->setIconSize(QSize(24, 24));
  close_->setAutoRaise(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setToolTip(QStringLiteral("Close"));
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);
  connect(close_, &QToolButton::clicked, this, [this] { Navigator::instance().closeRouteOf(this); });

  // Blank lines are dropped here, and when none remain the whole chip strip is left out instead of
  // leaving an empty band.
  QStringList shown;
  for (const QString& line : report_.metaLines) {
    if (!line.trimmed().isEmpty()) shown << line;
  }
  if (!shown.isEmpty()) column->addWidget(chipLine(shown));

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("previewBody"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("previewBodyContent"));
  auto* sections = new QVBoxLayout(body);
  sections->setContentsMargins(0, 0, 6, 0);
  sections->setSpacing(12);
  for (const PrintableReportSection& section : report_.sections) sections->addWidget(new PreviewSectionCard(section));
  sections->addStretch();
  scroll->setWidget(body);
  // The one stretching item of the column: long reports scroll inside it while the header and the
  // print button stay in view.
  column->addWidget(scroll, 1);

  print_ = new QPushButton;
  print_->setObjectName(QStringLiteral("previewPrint"));
  print_->setMinimumHeight(58);
  print_->setCursor(Qt::PointingHandCursor);
  print_->setIconSize(QSize(22, 22));
  print_->setFont(brandFont(16, 600));
  print_->setStyleSheet(
      themed(QStringLiteral("QPushButton { background: @brand; color: @onColor; border: none;"
                            " border-radius: 12px; }"
                            "QPushButton:disabled { background: @brandBusy; color: @onColor; }")));
  // A push button draws its own text and icon but has no slot for a further widget, so a layout on
  // the button carries the ring.
  auto* printRow = new QHBoxLayout(print_);
  printRow->setContentsMargins(20, 0, 20, 0);
  printRow->addStretch();
  ring_ = new ActivityIndicator(9, theme::onColor);
  ring_->hide();
  printRow->addWidget(ring_);
  printRow->addStretch();
  column->addWidget(print_);
  connect(print_, &QPushButton::clicked, this, [this] {
    // handlePrint() does not test the flag itself, so code that calls it directly should look at
    // isPrinting() first.
    if (!printing_) handlePrint();
  });
  // Gives the button its first text and icon, and must come after print_, close_ and ring_ exist.
  setPrinting(false);
}

// The single place that changes the printing state. The close cross is disabled along with the
// print button, so the cross cannot end the dialog during a print.
void ReportPreviewDialog::setPrinting(bool printing) {
  printing_ = printing;
  print_->setEnabled(!printing);
  close_->setEnabled(!printing);
  ring_->setVisible(printing);
  print_->setText(printing ? QStringLiteral("      Printing...") : QStringLiteral("Print This Report"));
  print_->setIcon(printing ? QIcon() : iconOf(Icon::Print, theme::onColor, 22));
}

QCoro::Task<void> ReportPreviewDialog::handlePrint() {
  // Becomes null if the dialog is destroyed during the wait below; members must not be touched
  // after it without testing this pointer.
  QPointer<ReportPreviewDialog> self(this);
  // Checked before the busy state is set, so this early return has nothing to undo.
  const std::optional<PrinterDevice> printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) {
    snack(QStringLiteral("No printer found"), {theme::danger, Icon::Error});
    co_return;
  }
  setPrinting(true);
  // Copied into the coroutine because the success message is shown even when the dialog, and
  // optionTitle_ with it, no longer exists.
  const QString optionTitle = optionTitle_;
  QString failure;
  const auto bytes = ReportReceiptController().generateReport(report_);
  if (!bytes) {
    failure = bytes.error();
  } else {
    PrinterService service;
    // The bytes and the device are locals of the coroutine, so they stay alive until the send has
    // finished.
    const QByteArray data = *bytes;
    const PrinterDevice device = *printer;
    const SendResult sent = co_await service.printUSB(data, device);
    if (!sent) failure = sent.error();
  }
  // Either step, rendering or sending, may have filled in the reason; an empty text selects the
  // success branch.
  if (failure.isEmpty()) {
    if (self) {
      // Emitted before the route is closed, while the sender still exists.
      emit self->printFinished(true);
      Navigator::instance().closeRouteOf(self);
    }
    snack(optionTitle + QStringLiteral(" sent to printer"));
  } else {
    snack(QStringLiteral("Printing failed: ") + failure, {theme::danger, Icon::Error});
    if (self) emit self->printFinished(false);
  }
  // Reached after both outcomes. It makes the buttons usable again after a failure, and is skipped
  // when the dialog has already been destroyed.
  if (self) self->setPrinting(false);
}

// Sizes the dialog once, from the window as it is now, so the window must already exist. For a
// window of 1000 by 800 the limits are min(760, 952) - 50 = 710 wide and min(656, 752) - 50 = 606
// high.
Route* ReportPreviewDialog::open(const PrintableReportData& report, const QString& optionTitle) {
  auto* dialog = new ReportPreviewDialog(report, optionTitle);
  RootWindow* window = Navigator::instance().window();
  const int maxWidth = std::min(760, window->width() - 48) - 2 * kCardPadding;
  const int maxHeight = std::min(static_cast<int>(window->height() * 0.82), window->height() - 48) - 2 * kCardPadding;
  // The floor wins over the limit in a narrow window: at 400 wide the limit is 302, so 320 is
  // used.
  dialog->setFixedWidth(std::max(320, maxWidth));
  dialog->adjustSize();
  // Asked after the width is fixed, since wrapped labels need more height the narrower they are.
  const int wanted = dialog->layout()->heightForWidth(dialog->width());
  auto* body = dialog->findChild<QWidget*>(QStringLiteral("previewBodyContent"));
  // A scroll area does not pass its content's full height on to the layout, so the body is
  // measured directly and an allowance is added for the rest. The lookup relies on the object name
  // set in the constructor; without a match the layout's own height is used.
  const int content = body ? body->sizeHint().height() + 360 : wanted;
  // With the limit at 606, a body of 200 gives 560 and, if the layout wants no more, the dialog is
  // 560 high; a body of 900 gives 1260 and is cut to 606, leaving the rest to scrolling.
  dialog->setFixedHeight(std::max(240, std::min(maxHeight, std::max(wanted, content))));
  // The base class is named because the static open() here hides the one it inherits.
  return dialog->DialogFrame::open();
}

}  // namespace norvale
