/*
 * Drives the screen that fetches a month's VAT totals, shows them in cards and exports them as
 * CSV. A month choice, the retry button and the constructor all lead to load(), which clears the
 * old figures, awaits the server's report and then switches the stacked body to its failure page
 * or its figures page. The selected date, the optional figures and a load counter are the shared
 * state: the counter lets a late answer be dropped, and an export needs figures to be present. The
 * vat_csv functions build the file's text without touching the widgets, and the screen borrows its
 * period label and sales note from them.
 */
#include "reports/vat_report.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/store_configs.h"
#include "reports/report_builders.h"
#include "reports/report_pickers.h"
#include "shell/controls/controls.h"
#include "shell/controls/currency.h"
#include "shell/controls/file_chooser.h"
#include "shell/controls/surfaces.h"

namespace norvale {
namespace {


// Fixed to US English so that month names read the same on the screen and in the file whatever the
// system's language; the static local is built once, at the first call.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}


// The day is ignored but the year counts: 3 March 2025 and 28 March 2025 match, March 2024 and
// March 2025 do not.
bool sameMonth(const QDate& a, const QDate& b) { return a.year() == b.year() && a.month() == b.month(); }


}  // namespace

QCoro::Task<ReportResult<VATReportData>> VATCalculations::getMonthlyVATReport(int year, int month) {
  const auto snapshot = co_await PosReports::getMonthlyVATReport(year, month);
  if (!snapshot) co_return std::unexpected(snapshot.error());
  // The values are matched to VATReportData by position, so this order must follow the struct's
  // declaration. All nine are doubles, so a swapped pair would still compile and show up only as
  // wrong figures.
  co_return VATReportData{snapshot->salesAmount,     snapshot->salesVAT,     snapshot->salesTotal,
                          snapshot->purchasesAmount, snapshot->purchasesVAT, snapshot->purchasesTotal,
                          snapshot->netSalesAmount,  snapshot->netVAT,       snapshot->netTotal};
}

namespace vat_csv {

QString field(const QString& text) {
  QString value = text;
  // front() must not be called on an empty string; an empty text passes through as an empty field.
  if (!value.isEmpty()) {
    const QChar first = value.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
        first == QLatin1Char('@')) {
      value.prepend(QLatin1Char('\''));
    }
  }
  // This runs after the apostrophe is added, so that the apostrophe ends up inside the quotation
  // marks: =A,B becomes '=A,B and then "'=A,B".
  if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n')) ||
      value.contains(QLatin1Char('\r'))) {
    // The inner quotation marks are doubled before the outer pair is put on, otherwise the outer
    // pair would be doubled too. For example 5" pipe, steel becomes "5"" pipe, steel".
    value.replace(QLatin1String("\""), QLatin1String("\"\""));
    value = QLatin1Char('"') + value + QLatin1Char('"');
  }
  return value;
}

QString amount(double value) { return report_format::amountText(value); }

QString salesBasisText() {
  return QStringLiteral("Sales are orders with payment taken, net of refunds; unpaid orders are left out.");
}

QString periodLabel(const QDate& month) { return english().toString(month, QStringLiteral("MMMM yyyy")); }

QString build(const QDate& month, const VATReportData& d, const QString& storeName, const QString& address,
              const QString& taxNumber) {
  // Figures do not go through field(), so one that starts with a minus sign gets no apostrophe and
  // stays a number for a spreadsheet.
  auto figures = [](double a, double b, double c) {
    return amount(a) + QLatin1Char(',') + amount(b) + QLatin1Char(',') + amount(c);
  };
  QString out;
  // The store's texts are free text and may hold commas or line breaks, so they go through
  // field(); the labels in front of them are constants that need no quoting.
  out += QStringLiteral("Store,") + field(storeName) + QLatin1Char('\n');
  out += QStringLiteral("Address,") + field(address) + QLatin1Char('\n');
  out += QStringLiteral("Tax Number,") + field(taxNumber) + QLatin1Char('\n');
  out += QStringLiteral("Period,") + field(periodLabel(month)) + QLatin1Char('\n');
  out += QLatin1Char('\n');
  // The four heads fit the rows below: a row's label, then the three values that figures() joins
  // with commas.
  out += QStringLiteral("Section,Amount,VAT,Total\n");
  out += QStringLiteral("Sales,") + figures(d.salesAmount, d.salesVAT, d.salesTotal) + QLatin1Char('\n');
  out +=
      QStringLiteral("Purchases,") + figures(d.purchasesAmount, d.purchasesVAT, d.purchasesTotal) + QLatin1Char('\n');
  out += QStringLiteral("Net,") + figures(d.netSalesAmount, d.netVAT, d.netTotal) + QLatin1Char('\n');
  // The note itself contains a comma, so field() puts it in quotation marks; written plainly it
  // would split into two columns.
  out += QStringLiteral("Note,") + field(salesBasisText()) + QLatin1Char('\n');
  return out;
}

}  // namespace vat_csv


// Builds the fixed frame once: title bar, stacked body and message bar. The pages enter the stack
// as loading (0), failure (1) and figures (2), an order that showFigures() depends on. Widgets
// made without a parent are adopted by the layout or container they are added to.
VatReportIndex::VatReportIndex(QWidget* parent) : QWidget(parent), selectedDate_(QDateTime::currentDateTime()) {
  setObjectName(QStringLiteral("vatReport"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("vatTitleBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(24, 18, 24, 12);
  QLabel* heading = title(QStringLiteral("VAT Report"), {.color = theme::text, .size = 26});
  heading->setObjectName(QStringLiteral("vatTitle"));
  barRow->addWidget(heading, 1);
  monthButton_ = new QPushButton;
  monthButton_->setObjectName(QStringLiteral("vatMonthButton"));
  monthButton_->setCursor(Qt::PointingHandCursor);
  monthButton_->setMinimumHeight(44);
  monthButton_->setFont(brandFont(15, 600));
  monthButton_->setIcon(iconOf(Icon::CalendarToday, theme::onColor, 20));
  monthButton_->setIconSize(QSize(20, 20));
  monthButton_->setLayoutDirection(Qt::LeftToRight);
  monthButton_->setStyleSheet(
      themed(QStringLiteral("QPushButton { background: @brand; color: @onColor; border: none;"
                            " border-radius: 10px; padding: 0 40px 0 16px; }")));
  // The arrow sits in a layout laid over the button, to the right of the button's own text. The 40
  // pixels of right padding in the style keep the text clear of it: 22 for the icon and 10 for the
  // margin leave 8 between them.
  auto* dropRow = new QHBoxLayout(monthButton_);
  dropRow->setContentsMargins(0, 0, 10, 0);
  dropRow->addStretch();
  dropRow->addWidget(iconLabel(Icon::ArrowDropDown, theme::onColor, 22));
  connect(monthButton_, &QPushButton::clicked, this, [this] { _selectMonth(); });
  barRow->addWidget(monthButton_);
  column->addWidget(bar);

  body_ = new QStackedWidget;
  loadingPage_ = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loadingPage_);
  loadingColumn->addStretch();
  auto* ring = new ActivityIndicator(18);
  ring->setObjectName(QStringLiteral("vatLoading"));
  loadingColumn->addWidget(ring, 0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  body_->addWidget(loadingPage_);

  failurePage_ = new QWidget;
  auto* failureColumn = new QVBoxLayout(failurePage_);
  failureColumn->addStretch();
  failureColumn->addWidget(iconLabel(Icon::CloudOff, theme::textMuted, 56), 0, Qt::AlignHCenter);
  failureColumn->addSpacing(10);
  failureColumn->addWidget(
      title(QStringLiteral("The VAT report could not be loaded"), {.color = theme::text, .size = 20}), 0,
      Qt::AlignHCenter);
  failureText_ = text(QString(), {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter});
  failureText_->setObjectName(QStringLiteral("vatFailureText"));
  failureText_->setWordWrap(true);
  failureColumn->addWidget(failureText_, 0, Qt::AlignHCenter);
  failureColumn->addSpacing(12);
  // Retries whichever month is selected at the click, since load() reads selectedDate_ itself.
  // Picking the same month again would not do it, because applyPickedMonth() ignores an unchanged
  // month.
  QPushButton* retry =
      primaryButton(QStringLiteral("Try Again"), [this] { load(); },
                    {.icon = Icon::Refresh, .name = QStringLiteral("vatRetry")});
  failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failureColumn->addStretch();
  body_->addWidget(failurePage_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("vatFigures"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  figuresHost_ = new QWidget;
  figuresColumn_ = new QVBoxLayout(figuresHost_);
  figuresColumn_->setContentsMargins(24, 8, 24, 24);
  figuresColumn_->setSpacing(20);
  scroll->setWidget(figuresHost_);
  // The scroll area is not kept in a member, so its place as the third page, index 2, is how
  // showFigures() finds it.
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  messageBar_ = new QFrame;
  messageBar_->setObjectName(QStringLiteral("vatMessageBar"));
  auto* messageRow = new QHBoxLayout(messageBar_);
  messageRow->setContentsMargins(20, 12, 20, 12);
  messageLabel_ = text(QString(), {.color = theme::onColor, .fontWeight = 600, .size = 14});
  messageLabel_->setObjectName(QStringLiteral("vatMessage"));
  messageLabel_->setWordWrap(true);
  messageRow->addWidget(messageLabel_, 1);
  messageBar_->hide();
  column->addWidget(messageBar_);
  messageTimer_ = new QTimer(this);
  // Single shot: the bar is hidden once, 4 seconds after the latest message, and stays hidden
  // until showMessage() starts the timer again.
  messageTimer_->setSingleShot(true);
  messageTimer_->setInterval(4000);
  connect(messageTimer_, &QTimer::timeout, this, [this] {
    messageBar_->hide();
    messageLabel_->clear();
  });

  monthButton_->setText(vat_csv::periodLabel(selectedDate_.date()));
  body_->setCurrentWidget(loadingPage_);
  // Comes last because load() runs at once up to its first wait and already uses the body and its
  // pages, which must exist by then.
  load();
}

// isVisible() is also false while a parent is hidden, so the text is empty as well when the whole
// screen is not shown.
QString VatReportIndex::messageText() const { return messageBar_->isVisible() ? messageLabel_->text() : QString(); }

// An invalid date or one in the selected month changes nothing and starts no request. With 14
// March 2025 selected, 1 March 2025 is ignored, while 1 April 2025 is stored at midnight, renames
// the button and loads.
void VatReportIndex::applyPickedMonth(const QDate& day) {
  if (!day.isValid() || sameMonth(day, selectedDate_.date())) return;
  selectedDate_ = QDateTime(day, QTime(0, 0));
  monthButton_->setText(vat_csv::periodLabel(selectedDate_.date()));
  load();
}

QCoro::Task<void> VatReportIndex::_selectMonth() {
  QPointer<VatReportIndex> self(this);
  const QDate initial = selectedDate_.date();
  const QDate first(2020, 1, 1);
  const QDate last = QDate::currentDate();
  const std::optional<QDate> picked = co_await pickMonth(initial, first, last);
  // The screen may have been destroyed while the picker was open, so the pointer is tested before
  // any member is used; an empty choice leaves the month as it is.
  if (!self || !picked) co_return;
  applyPickedMonth(*picked);
}

// Loads the selected month. Each call takes a new generation number, so several loads may overlap
// and only the latest one may change the screen.
QCoro::Task<void> VatReportIndex::load() {
  QPointer<VatReportIndex> self(this);
  const int generation = ++loadGeneration_;
  const QDate month = selectedDate_.date();
  // The figures of another month never stand under this month's heading.
  figures_.reset();
  failed_ = false;
  body_->setCurrentWidget(loadingPage_);
  const int year = month.year();
  const int monthNumber = month.month();
  const auto result = co_await VATCalculations::getMonthlyVATReport(year, monthNumber);
  // If March is loading as generation 1 and April starts generation 2, March's answer finds 1
  // against 2 and is dropped without emitting loadFinished. The pointer is tested first because
  // loadGeneration_ belongs to the object that may be gone.
  if (!self || generation != loadGeneration_) co_return;
  if (!result) {
    // figures_ stays empty from the reset above, so after a failure there is nothing to export.
    failed_ = true;
    failure_ = result.error().message;
    failureText_->setText(failure_);
    body_->setCurrentWidget(failurePage_);
    snack(failure_, {theme::danger, Icon::Error});
  } else {
    // Must be set before showFigures(), which dereferences it.
    figures_ = *result;
    showFigures();
  }
  // Emitted after the page has been switched, so a listener already finds the new figures or the
  // failure in place.
  emit loadFinished();
}

// Rebuilds the whole figures page from figures_, which must hold a value, and brings it to the
// front.
void VatReportIndex::showFigures() {
  // takeAt() hands over ownership of the layout item but not of its widget, so both are disposed
  // of here. The stretch at the end has no widget, and takeAt() returns null once the column is
  // empty, which ends the loop.
  while (QLayoutItem* item = figuresColumn_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  figuresColumn_->addWidget(_buildHeaderCard());
  figuresColumn_->addWidget(_buildVATSummary(*figures_));
  auto* exportRow = new QHBoxLayout;
  exportRow->addStretch();
  QPushButton* exportButton = primaryButton(QStringLiteral("Export Report"), [this] { _exportReport(); },
                                            {.icon = Icon::Download, .name = QStringLiteral("vatExport")});
  exportRow->addWidget(exportButton);
  // The row is wrapped in a widget so that the clearing loop above can remove it. Added as a bare
  // layout, its item would report no widget and the old button would stay behind on the page.
  auto* exportHost = new QWidget;
  exportHost->setLayout(exportRow);
  exportRow->setContentsMargins(0, 0, 0, 0);
  figuresColumn_->addWidget(exportHost);
  figuresColumn_->addStretch();
  body_->setCurrentIndex(2);
}

QWidget* VatReportIndex::_buildHeaderCard() {
  QFrame* frame = card(QStringLiteral("vatHeaderCard"), 16);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(14);
  auto* top = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  QLabel* store = title(StoreConfigs::storeName(), {.color = theme::text, .size = 22});
  store->setObjectName(QStringLiteral("vatStoreName"));
  QLabel* address = text(StoreConfigs::storeAddress(), {.color = theme::textMuted, .size = 14});
  address->setObjectName(QStringLiteral("vatStoreAddress"));
  names->addWidget(store);
  names->addWidget(address);
  top->addLayout(names, 1);
  // The box is left out when no tax number is set; the CSV, in contrast, always has its Tax Number
  // line.
  if (TaxConfigs::hasTaxNumber()) {
    auto* trn = new QFrame;
    trn->setObjectName(QStringLiteral("vatTrn"));
    // The selector names this one frame because QLabel derives from QFrame: a plain QFrame rule
    // would also style the labels inside the box.
    trn->setStyleSheet(themed(QStringLiteral("QFrame#vatTrn { background: @brandPale; border-radius: 10px; }")));
    auto* trnColumn = new QVBoxLayout(trn);
    trnColumn->setContentsMargins(14, 8, 14, 8);
    trnColumn->setSpacing(2);
    trnColumn->addWidget(text(QStringLiteral("TRN"), {.color = theme::brand, .fontWeight = 600, .size = 11}));
    QLabel* number = text(TaxConfigs::businessTaxNumber(), {.color = theme::text, .fontWeight = 700, .size = 15});
    number->setObjectName(QStringLiteral("vatTrnNumber"));
    trnColumn->addWidget(number);
    top->addWidget(trn, 0, Qt::AlignTop);
  }
  column->addLayout(top);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(themed(QStringLiteral("background: @line;")));
  column->addWidget(divider);
  QLabel* heading = title(
      QStringLiteral("VAT PAYABLE REPORT FOR THE MONTH OF ") + vat_csv::periodLabel(selectedDate_.date()).toUpper(),
      {.color = theme::brand, .size = 17, .textAlign = Qt::AlignCenter});
  heading->setObjectName(QStringLiteral("vatHeading"));
  heading->setWordWrap(true);
  column->addWidget(heading);
  return frame;
}

// Makes one table row. The name serves both as the object name and as the selector in the style,
// so it must be a valid style sheet identifier. Margins, spacing and the 3:2:2:2 stretch match the
// head row in _buildVATSummary(), which keeps the columns aligned; change them together.
QWidget* VatReportIndex::_buildSummaryRow(const QString& label, const QColor& background, double amount, double vat,
                                          double total, bool bold, std::optional<QColor> vatColor,
                                          const QString& name) {
  auto* row = new QFrame;
  row->setObjectName(name);
  row->setStyleSheet(
      themed(QStringLiteral("QFrame#%1 { background: @fill; border-radius: 8px; }"), {{u"fill", background}})
          .arg(name));
  auto* cells = new QHBoxLayout(row);
  cells->setContentsMargins(14, 12, 14, 12);
  cells->setSpacing(12);
  const int weight = bold ? 700 : 500;
  QLabel* first = text(label, {.color = theme::text, .fontWeight = bold ? 700 : 600, .size = 14});
  first->setObjectName(QStringLiteral("cellLabel"));
  first->setWordWrap(true);
  cells->addWidget(first, 3);
  int index = 0;
  for (double value : {amount, vat, total}) {
    QColor color = theme::text;
    // Index 1 is the VAT cell, the only one that vatColor may recolour; without a colour it keeps
    // the normal text colour.
    if (index == 1 && vatColor) color = *vatColor;
    QLabel* cell =
        text(moneyText(value), {.color = color, .fontWeight = weight, .size = 14, .textAlign = Qt::AlignRight});
    cell->setObjectName(QStringLiteral("cell%1").arg(index));
    cells->addWidget(cell, 2);
    ++index;
  }
  return row;
}

QWidget* VatReportIndex::_buildVATSummary(const VATReportData& d) {
  QFrame* frame = card(QStringLiteral("vatSummaryCard"), 16);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(8);
  column->addWidget(title(QStringLiteral("VAT Summary"), {.color = theme::text, .size = 19}));
  column->addSpacing(6);

  auto* head = new QFrame;
  head->setObjectName(QStringLiteral("vatHeadRow"));
  head->setStyleSheet(themed(QStringLiteral("QFrame#vatHeadRow { background: @fill; border-radius: 8px; }")));
  auto* headCells = new QHBoxLayout(head);
  headCells->setContentsMargins(14, 10, 14, 10);
  headCells->setSpacing(12);
  headCells->addWidget(text(QStringLiteral("Particulars"), {.color = theme::textMuted, .fontWeight = 700, .size = 13}),
                       3);
  for (const char* name : {"Amount", "VAT", "Total"}) {
    headCells->addWidget(text(QString::fromLatin1(name),
                              {.color = theme::textMuted, .fontWeight = 700, .size = 13, .textAlign = Qt::AlignRight}),
                         2);
  }
  column->addWidget(head);
  column->addWidget(_buildSummaryRow(QStringLiteral("Total Sales / Output VAT"), theme::successPale,
                                     d.salesAmount, d.salesVAT, d.salesTotal, false, std::nullopt,
                                     QStringLiteral("vatSalesRow")));
  column->addWidget(_buildSummaryRow(QStringLiteral("Total Purchases / Input VAT"), theme::dangerPale,
                                     d.purchasesAmount, d.purchasesVAT, d.purchasesTotal, false, std::nullopt,
                                     QStringLiteral("vatPurchasesRow")));
  // Zero counts as the good case: a net VAT of 0 or 2000 is shown in the success colour, -2000 in
  // the danger colour.
  const QColor netColor = d.netVAT >= 0 ? theme::success : theme::danger;
  column->addWidget(_buildSummaryRow(QStringLiteral("Net Sales / VAT Payable"), theme::infoPale,
                                     d.netSalesAmount, d.netVAT, d.netTotal, true, netColor,
                                     QStringLiteral("vatNetRow")));
  column->addSpacing(4);
  // The sales here are not the Sales Overview's (which counts unpaid orders too): say so.
  QLabel* basis = text(vat_csv::salesBasisText(), {.color = theme::textMuted, .size = 13});
  basis->setObjectName(QStringLiteral("vatSalesBasis"));
  basis->setWordWrap(true);
  column->addWidget(basis);
  return frame;
}

void VatReportIndex::showMessage(const QString& message, bool failure) {
  messageBar_->setStyleSheet(themed(failure ? QStringLiteral("QFrame#vatMessageBar { background: @danger; }")
                                            : QStringLiteral("QFrame#vatMessageBar { background: @successBright; }")));
  messageLabel_->setText(message);
  messageBar_->show();
  // Starting a running timer restarts it, so each message gets its full time: one shown 3 seconds
  // after another stays until second 7 rather than vanishing at second 4.
  messageTimer_->start();
}

void VatReportIndex::_exportReport() {
  // There are no figures while a month loads or after a failed load, so an export then does
  // nothing.
  if (!figures_) return;
  // Month and figures are copied together before the dialog opens, so the file's name, period and
  // numbers belong to one another even if the selection changes meanwhile.
  const QDate month = selectedDate_.date();
  const VATReportData data = *figures_;
  // Year and month are padded with zeros, so March 2025 gives vat-report-2025-03.csv and the files
  // sort by date.
  const QString suggested = QStringLiteral("vat-report-%1-%2.csv")
                                .arg(month.year(), 4, 10, QLatin1Char('0'))
                                .arg(month.month(), 2, 10, QLatin1Char('0'));
  // The file chooser every export asks, so that the dialog opens where the others do.
  const QString path =
      fileChooser().saveFile(QStringLiteral("Export VAT report"), suggested, QStringLiteral("csv")).value_or(QString());
  // A cancelled dialog arrives here as an empty path and ends the export without a message.
  if (path.isEmpty()) return;
  const QString csv = vat_csv::build(month, data, StoreConfigs::storeName(), StoreConfigs::storeAddress(),
                                     TaxConfigs::businessTaxNumber());
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
  // export leaves an existing file at that path as it was.
  QSaveFile file(path);
  QString error;
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
  } else if (file.write(csv.toUtf8()) < 0) {
    error = file.errorString();
    file.cancelWriting();
  } else if (!file.commit()) {
    error = file.errorString();
  }
  // An empty error text is the sign of success, so each failing branch above has to fill it.
  if (error.isEmpty()) {
    showMessage(QStringLiteral("VAT report exported to ") + path, false);
  } else {
    showMessage(QStringLiteral("Failed to export VAT report: ") + error, true);
  }
}

}  // namespace norvale
