/*
 * Lets the manager pick an .xlsx file, counts its rows and sends it to the server, showing the
 * progress and the outcome. The state lives in fields such as filePath_, importing_, done_ and
 * progress_; the methods change these and call render, which sets the widgets from them. pickFile
 * clears the last outcome and starts analyzeWorkbook, whose count is for display and does not hold
 * up an import. importProducts then leads through the stages. These two coroutines may outlive the
 * dialog, so they test a QPointer after each wait before touching a member.
 */
#include "catalogue/import_products_dialog.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>
#include <chrono>
#include <cmath>

#include "shell/controls/forms.h"
#include "shell/controls/file_chooser.h"
#include "catalogue/product_permissions.h"
#include "catalogue/workbook_rows.h"
#include "core/api/pos_catalogue.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

using namespace std::chrono_literals;

namespace {

const QColor& kGreenText = theme::successDeep;
const QColor& kRedText = theme::dangerDeep;

// A small tinted tile: the label above a large bold value.
QFrame* importStat(const QString& label, QLabel** value, const QColor& color) {
  auto* tile = new QFrame;
  // The style is bound to this name, so the tint stays on the tile and does not pass to the labels
  // inside.
  tile->setObjectName(QStringLiteral("importStat"));
  tile->setStyleSheet(themed(QStringLiteral("QFrame#importStat { background: @tint; border-radius: 12px; }"),
                             {{u"tint", withAlpha(color, 24 / 255.0)}}));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(2);
  column->addWidget(text(label, {.color = theme::textMuted, .size = 12}));
  *value = title(QStringLiteral("--"), {.color = color, .fontWeight = 800, .size = 24});
  column->addWidget(*value);
  return tile;
}

}  // namespace

void showImportProductsDialog(AfterImport afterImport) {
  // The permission is checked before the dialog exists. importProducts does not ask again, so code
  // that opens the dialog in another way has to check first.
  if (!ProductPermissions::canImportProducts()) {
    showLocked(QStringLiteral("You do not have permission to import products."));
    return;
  }
  (new ImportProductsDialog(std::move(afterImport)))->open();
}

// Without a row count the sentence stays general. A missing sheet count is taken as 1, so 12 rows
// alone give "Detected 12 product rows across 1 sheet."
QString ImportProductsDialog::formattingDetail(const std::optional<int>& rows, const std::optional<int>& sheets) {
  if (!rows) return QStringLiteral("Organizing your workbook for a clean import.");
  const int sheetCount = sheets.value_or(1);
  return QStringLiteral("Detected ") + QString::number(*rows) + QStringLiteral(" product rows across ") +
         QString::number(sheetCount) + QStringLiteral(" sheet") + (sheetCount == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(".");
}

// Counts a megabyte as 1024 * 1024 bytes, so 1572864 bytes read "1.50 MB".
QString ImportProductsDialog::sizeLine(qint64 bytes) {
  return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2) +
         QStringLiteral(" MB workbook ready for import.");
}

ImportProductsDialog::ImportProductsDialog(AfterImport afterImport, QWidget* parent)
    : DialogFrame({.title = QStringLiteral("Import Products"),
                   // "Done" shows once the import has finished, across the dialog's width.
                   .foot = DialogFoot{.primary = FootButton{.label = QStringLiteral("Done"),
                                                            .kind = ButtonKind::Outlined,
                                                            .look = {.size = ButtonSize::Regular,
                                                                     .name = QStringLiteral("importDone")}},
                                      .layout = FootLayout::Even},
                   .width = 540,
                   .spacing = 14,
                   .name = QStringLiteral("importProductsDialog")},
                  parent),
      afterImport_(std::move(afterImport)) {
  QVBoxLayout* column = this->column();
  column->addWidget(text(QStringLiteral("Upload an Excel file, review and import the products in one-click. Supported "
                                        "file format: .xlsx"),
                         {.color = theme::textMuted, .size = 14}));

  // The file tile.
  fileTile_ = new QFrame;
  fileTile_->setObjectName(QStringLiteral("fileTile"));
  fileTile_->setCursor(Qt::PointingHandCursor);
  fileTile_->setStyleSheet(
      themed(QStringLiteral("QFrame#fileTile { background: @surfaceAlt; border: 1.5px dashed @brandSoft;"
                            " border-radius: 14px; }"
                            "QFrame#fileTile:hover { background: @brandPale; }")));
  // A QFrame has no clicked signal, so eventFilter takes the tile's mouse releases and opens the
  // file dialog.
  fileTile_->installEventFilter(this);
  auto* tileRow = new QHBoxLayout(fileTile_);
  tileRow->setContentsMargins(16, 14, 16, 14);
  tileRow->setSpacing(12);
  tileRow->addWidget(iconLabel(Icon::Description, theme::brand, 32));
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  fileNameLabel_ = text(QString(), {.fontWeight = 700, .ellipsis = true, .size = 15});
  fileLineLabel_ = text(QString(), {.color = theme::textMuted, .size = 12});
  words->addWidget(fileNameLabel_);
  words->addWidget(fileLineLabel_);
  tileRow->addLayout(words, 1);
  tileRow->addWidget(iconLabel(Icon::Upload, theme::brand, 24));
  column->addWidget(fileTile_);

  // The analysis panel.
  analysisPanel_ = new QStackedWidget;
  // The order of the two pages matters: render picks them by index, 0 for the scan in progress and
  // 1 for the counts.
  auto* scanning = new QWidget;
  auto* scanRow = new QHBoxLayout(scanning);
  scanRow->setContentsMargins(4, 4, 4, 4);
  scanRow->addWidget(new ActivityIndicator(8));
  scanRow->addWidget(
      text(QStringLiteral("Scanning workbook and counting product rows..."), {.color = theme::textMuted, .size = 13}),
      1);
  analysisPanel_->addWidget(scanning);
  auto* stats = new QWidget;
  auto* statsRow = new QHBoxLayout(stats);
  statsRow->setContentsMargins(0, 0, 0, 0);
  statsRow->setSpacing(12);
  statsRow->addWidget(importStat(QStringLiteral("Detected rows"), &rowsValue_, theme::brand));
  statsRow->addWidget(importStat(QStringLiteral("Sheets"), &sheetsValue_, theme::accentIndigo));
  analysisPanel_->addWidget(stats);
  column->addWidget(analysisPanel_);

  // The status panel.
  status_ = new QFrame;
  status_->setObjectName(QStringLiteral("importStatus"));
  auto* statusColumn = new QVBoxLayout(status_);
  statusColumn->setContentsMargins(14, 12, 14, 14);
  statusColumn->setSpacing(8);
  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(10);
  statusIcon_ = iconLabel(Icon::CloudUpload, theme::brand, 24);
  statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
  auto* statusWords = new QVBoxLayout;
  statusWords->setSpacing(2);
  statusTitle_ = text(QString(), {.fontWeight = 700, .size = 15});
  statusTitle_->setObjectName(QStringLiteral("stageTitle"));
  statusDetail_ = text(QString(), {.color = theme::textMuted, .size = 13});
  statusDetail_->setObjectName(QStringLiteral("stageDetail"));
  statusWords->addWidget(statusTitle_);
  statusWords->addWidget(statusDetail_);
  statusRow->addLayout(statusWords, 1);
  statusColumn->addLayout(statusRow);
  bar_ = new QProgressBar;
  // progress_ is a fraction from 0 to 1 and is shown in thousandths, so 0.46 becomes 460 and small
  // steps of an upload still move the bar.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setStyleSheet(
      themed(QStringLiteral("QProgressBar { background: @border; border: none; border-radius: 3px; }"
                            "QProgressBar::chunk { background: @brand; border-radius: 3px; }")));
  statusColumn->addWidget(bar_);
  // Takes the place of bar_ while the amount of work is unknown; render shows one of the two.
  busyBar_ = new IndeterminateBar;
  busyBar_->setFixedHeight(6);
  statusColumn->addWidget(busyBar_);
  column->addWidget(status_);

  // The doubled ampersand shows as one; a single one would mark a shortcut key. The task that
  // importProducts returns is dropped, which does not stop it, as a QCoro task starts at the call
  // and runs on by itself.
  button_ =
      new SubmitButton({.label = QStringLiteral("Upload && Import"), .fullWidth = true}, [this] { importProducts(); });
  column->addWidget(button_);

  result_ = new QFrame;
  result_->setObjectName(QStringLiteral("importResult"));
  auto* resultRow = new QHBoxLayout(result_);
  resultRow->setContentsMargins(14, 10, 14, 10);
  resultText_ = text(QString(), {.fontWeight = 700, .size = 14});
  resultText_->setObjectName(QStringLiteral("resultText"));
  resultRow->addWidget(resultText_, 1);
  resultText_->setWordWrap(true);
  column->addWidget(result_);

  // The rows the server refused, each with its reason, scrolling when there are many.
  refusals_ = new QFrame;
  refusals_->setObjectName(QStringLiteral("importRefusals"));
  refusals_->setStyleSheet(themed(QStringLiteral("QFrame#importRefusals { background: @warningPale; border-radius: 12px; }")));
  auto* refusalsColumn = new QVBoxLayout(refusals_);
  refusalsColumn->setContentsMargins(14, 10, 14, 10);
  refusalsColumn->setSpacing(6);
  refusalsColumn->addWidget(text(QStringLiteral("These rows were not imported:"),
                                 {.color = kRedText, .fontWeight = 700, .size = 14}));
  auto* scroll = refusalsScroll_ = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMaximumHeight(180);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  refusalsText_ = text(QString(), {.color = theme::text, .size = 13});
  refusalsText_->setObjectName(QStringLiteral("refusedRows"));
  refusalsText_->setWordWrap(true);
  refusalsText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  refusalsText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  scroll->setWidget(refusalsText_);
  refusalsColumn->addWidget(scroll);
  column->addWidget(refusals_);

  connect(footPrimary(), &QPushButton::clicked, this, [this] { close(); });
  render();
}

namespace {

// "1 product", "2 products", "0 rows".
QString counted(qint64 n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}
QString products(qint64 n) { return counted(n, QStringLiteral("product"), QStringLiteral("products")); }
QString rows(qint64 n) { return counted(n, QStringLiteral("row"), QStringLiteral("rows")); }

}  // namespace

QString ImportProductsDialog::resultText(qint64 created, qint64 failed) {
  if (failed > 0)
    return QStringLiteral("Imported ") + products(created) + QStringLiteral(". ") + rows(failed) +
           QStringLiteral(" could not be imported.");
  return QStringLiteral("Imported ") + products(created) + QStringLiteral(" successfully.");
}

// The verb follows the number of refused rows, not of products: 5 and 1 give "5 products imported,
// 1 row needs attention."
QString ImportProductsDialog::doneDetail(qint64 created, qint64 failed) {
  if (failed > 0)
    return products(created) + QStringLiteral(" imported, ") + rows(failed) +
           (failed == 1 ? QStringLiteral(" needs attention.") : QStringLiteral(" need attention."));
  return products(created) + QStringLiteral(" imported successfully.");
}

// Opens the file dialog when the left button is released on the tile. Other buttons, and any
// release during an import, do nothing but are still consumed, so they do not reach the tile
// itself.
bool ImportProductsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fileTile_ && event->type() == QEvent::MouseButtonRelease) {
    if (!importing_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pickFile();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QString ImportProductsDialog::fileLine() const {
  if (filePath_.isEmpty()) return QStringLiteral("Supports .xlsx files exported from your catalog template.");
  return sizeLine(fileSize_);
}

// Judges by the words of the message: "fail" or "error" in it brings the danger colours. The
// sentences of resultText hold neither, even with refused rows, so those stay green and the
// refusals panel lists the rows. A new wording there can change the colour here.
bool ImportProductsDialog::resultLooksFailed() const {
  if (!resultMessage_) return false;
  const QString lower = resultMessage_->toLower();
  return lower.contains(QStringLiteral("fail")) || lower.contains(QStringLiteral("error"));
}

// Sets the widgets from the fields and changes no field itself, so it can be called after any
// change and as often as needed. A change of state shows only once this has run.
void ImportProductsDialog::render() {
  const bool chosen = !filePath_.isEmpty();
  fileNameLabel_->setText(chosen ? fileName_ : QStringLiteral("Choose an Excel file"));
  fileLineLabel_->setText(fileLine());
  fileTile_->setEnabled(!importing_);
  fileTile_->setCursor(importing_ ? Qt::ArrowCursor : Qt::PointingHandCursor);

  analysisPanel_->setVisible(chosen);
  analysisPanel_->setCurrentIndex(analysing_ ? 0 : 1);
  rowsValue_->setText(detectedRows_ ? QString::number(*detectedRows_) : QStringLiteral("--"));
  sheetsValue_->setText(sheets_ ? QString::number(*sheets_) : QStringLiteral("--"));

  status_->setVisible(stageTitle_.has_value());
  if (stageTitle_) {
    status_->setStyleSheet(done_
                               ? themed(QStringLiteral("QFrame#importStatus { background: @successPale;"
                                                       " border: 1px solid @successTint; border-radius: 14px; }"))
                               : themed(QStringLiteral("QFrame#importStatus { background: @surfaceAlt;"
                                                       " border: 1px solid @border; border-radius: 14px; }")));
    setIcon(statusIcon_, done_ ? Icon::Inventory2 : Icon::CloudUpload,
            done_ ? theme::successBright : theme::brand, 24);
    statusTitle_->setText(*stageTitle_);
    statusDetail_->setText(stageDetail_.value_or(QString()));
    statusDetail_->setVisible(stageDetail_.has_value());
    bar_->setVisible(progress_.has_value());
    busyBar_->setVisible(!progress_.has_value());
    if (progress_) bar_->setValue(static_cast<int>(std::lround(*progress_ * 1000)));
  }

  // The loading look is for an import whose progress is unknown; otherwise the bar shows how far
  // it is. The button is off without a file and during an import.
  button_->setState({.label = importing_ ? QStringLiteral("Importing...") : QStringLiteral("Upload && Import"),
                     .isLoading = importing_ && !progress_,
                     .fullWidth = true,
                     .disabled = !chosen || importing_});

  result_->setVisible(resultMessage_.has_value());
  if (resultMessage_) {
    const bool failed = resultLooksFailed();
    result_->setStyleSheet(
        themed(failed ? QStringLiteral("QFrame#importResult { background: @dangerPale; border-radius: 12px; }")
                      : QStringLiteral("QFrame#importResult { background: @successPale; border-radius: 12px; }")));
    resultText_->setText(*resultMessage_);
    styleLabel(resultText_, {.color = failed ? kRedText : kGreenText, .fontWeight = 700, .size = 14});
  }
  refusals_->setVisible(!refusedRows_.isEmpty());
  refusalsText_->setText(refusedRows_.join(QLatin1Char('\n')));
  // As tall as its lines, up to six or so; more scroll.
  const int textWidth = std::max(100, width() - 28);
  // The 28 taken off the width equals the panel's two side margins of 14, and the floor of 100
  // covers a dialog still without a proper width. A text 60 high gives 64; one 400 high is held at
  // 180 and scrolls.
  refusalsScroll_->setFixedHeight(std::min(refusalsText_->heightForWidth(textWidth) + 4, 180));
  // A finished import stays on screen until the manager has read it.
  footRow()->setVisible(done_);
  emit stateChanged();
}

// Moves the status panel to a new stage. Progress runs from 0 to 1, and none means unknown, which
// brings the busy bar; a missing detail hides its line. It renders at once, so fields such as
// done_ have to be set before the call.
void ImportProductsDialog::setStage(std::optional<double> progress, const QString& stage,
                                    const std::optional<QString>& detail) {
  progress_ = progress;
  stageTitle_ = stage;
  stageDetail_ = detail;
  render();
}

QCoro::Task<void> ImportProductsDialog::pickFile() {
  if (importing_) co_return;
  const auto path = fileChooser().openFile(QStringLiteral("Select Excel File"), QStringLiteral("xlsx"));
  // Cancelling keeps the former file on screen together with its counts and result.
  if (!path) co_return;
  const QFileInfo info(*path);
  filePath_ = *path;
  fileName_ = info.fileName();
  fileSize_ = info.size();
  // The last outcome belongs to the former file and would otherwise stand beside the new one.
  // Clearing done_ also hides the Done row again.
  resultMessage_.reset();
  refusedRows_.clear();
  done_ = false;
  progress_.reset();
  stageTitle_.reset();
  stageDetail_.reset();
  render();
  const QString chosen = *path;
  co_await analyzeWorkbook(chosen);
}

QCoro::Task<void> ImportProductsDialog::analyzeWorkbook(QString path) {
  QPointer<ImportProductsDialog> self(this);
  // Numbers the counts, so that a late one cannot overwrite a newer one. With file A as 1 and then
  // file B as 2, A's result finds analysis_ at 2 and returns, leaving analysing_ set until B is
  // through.
  const quint64 serial = ++analysis_;
  analysing_ = true;
  render();
  // Read away from the window's thread, so the dialog keeps drawing.
  // The job and its future are named: a temporary of class type in an awaited expression may be
  // destroyed twice by this compiler.
  const auto count = [path] { return countWorkbookRowsInFile(path); };
  QFuture<std::expected<WorkbookRowCount, QString>> counting = QtConcurrent::run(count);
  const auto counted = co_await counting;
  // The pointer is tested first, because analysis_ may be read only while the dialog lives.
  if (!self || serial != analysis_) co_return;
  if (counted) {
    detectedRows_ = counted->rows;
    sheets_ = counted->sheets;
  } else {
    qDebug().noquote() << QStringLiteral("Error reading import workbook: ") + counted.error();
    // A failed count just clears the numbers. The file stays chosen and can still be sent to the
    // server.
    detectedRows_.reset();
    sheets_.reset();
  }
  analysing_ = false;
  render();
}

void ImportProductsDialog::onSendProgress(qint64 sent, qint64 total) {
  if (total > 0) {
    const double fraction = std::clamp(static_cast<double>(sent) / static_cast<double>(total), 0.0, 1.0);
    setStage(0.18 + 0.56 * fraction, QStringLiteral("Uploading workbook"),
             QStringLiteral("Uploading ") + QString::number(std::lround(fraction * 100)) +
                 QStringLiteral("% of your file."));
  } else {
    setStage(std::nullopt, QStringLiteral("Uploading workbook"),
             QStringLiteral("Sending your product file to the server."));
  }
}

// Runs one import from the button to the result. The bar goes to 0.08 and 0.16 for the
// preparation, through 0.18 to 0.74 with onSendProgress, then to 0.84 and 1.0. The waits hand
// control back to the event loop, which lets each stage be painted and also lets the dialog be
// destroyed, hence the test of self after them.
QCoro::Task<void> ImportProductsDialog::importProducts() {
  if (filePath_.isEmpty() || importing_) co_return;
  QPointer<ImportProductsDialog> self(this);
  // Set before the first wait, so a second tap on the button returns above and pickFile cannot
  // change the file during the import.
  importing_ = true;
  done_ = false;
  resultMessage_.reset();
  refusedRows_.clear();
  setStage(0.08, QStringLiteral("Preparing your data"),
           QStringLiteral("Checking workbook structure and validating import readiness."));
  QElapsedTimer started;
  started.start();
  try {
    co_await QCoro::sleepFor(280ms);
    if (!self) co_return;
    setStage(0.16, QStringLiteral("Formatting your data"), formattingDetail(detectedRows_, sheets_));
    co_await QCoro::sleepFor(240ms);
    if (!self) co_return;

    const QString path = filePath_;
    // Holds the guarded pointer and not the bare dialog, since the upload may still report after
    // the dialog is gone.
    const SendProgress progress = [self](qint64 sent, qint64 total) {
      if (self) self->onSendProgress(sent, total);
    };
    const PosAnswer answer = co_await PosProducts::importProducts(path, progress);
    if (!self) co_return;
    // Keeps the import on screen for at least 1600 ms from its start: an answer after 900 ms waits
    // 700 more, while a slower one than that goes straight on.
    const qint64 left = 1600 - started.elapsed();
    if (left > 0) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(left));
      if (!self) co_return;
    }
    setStage(0.84, QStringLiteral("Refreshing catalog"),
             QStringLiteral("Applying imported products to your local cache."));

    if (ProductPermissions::isSuccessResponse(answer)) {
      const QJsonObject data = answer->toObject().value(QStringLiteral("data")).toObject();
      const qint64 success = data.value(QStringLiteral("success")).toInteger();
      const qint64 failed = data.value(QStringLiteral("failed")).toInteger();
      QStringList refused;
      for (const QJsonValue& row : data.value(QStringLiteral("rows")).toArray()) {
        if (row[QStringLiteral("status")].toString() != QStringLiteral("failed")) continue;
        QString what = row[QStringLiteral("name")].toString();
        if (const QString variant = row[QStringLiteral("variant")].toString(); !variant.isEmpty()) {
          what += QStringLiteral(" (") + variant + QLatin1Char(')');
        }
        // A refused row 7 for the variant "Large" of "Tea" reads "Row 7 · Tea (Large): " and then
        // the server's reason. Without a name and a variant the part from the dot on is left out.
        refused << QStringLiteral("Row %1%2: %3")
                       .arg(row[QStringLiteral("row")].toInteger())
                       .arg(what.isEmpty() ? QString() : QStringLiteral(" · ") + what)
                       .arg(row[QStringLiteral("reason")].toString());
      }
      // Awaited while importing_ is still set, so the caller's follow-up work ends before the
      // result shows and before another import can start.
      if (afterImport_) co_await afterImport_();
      if (!self) co_return;
      // These three are set before setStage, whose render shows them together: the success look,
      // the list of refused rows and the Done row.
      done_ = true;
      refusedRows_ = refused;
      resultMessage_ = resultText(success, failed);
      // Complete only when every row came in; refused rows are listed below for the manager.
      setStage(1.0,
               failed > 0 ? QStringLiteral("Import finished with refused rows") : QStringLiteral("Import complete"),
               doneDetail(success, failed));
      if (failed == 0) snack(QStringLiteral("Import Complete"));
    } else {
      // done_ stays false here, so the panel keeps its neutral look and the Done row stays hidden.
      // The chosen file is kept, and the button can send it again once importing_ is cleared.
      resultMessage_ =
          ProductPermissions::extractErrorMessage(answer, QStringLiteral("Import failed. Please try again."));
      setStage(0.0, QStringLiteral("Import failed"),
               QStringLiteral("The workbook was uploaded, but the import did not complete."));
    }
  } catch (const std::exception& error) {
    // An exception can arrive after the dialog was destroyed, so the pointer is tested here as
    // well before the message is stored.
    if (!self) co_return;
    resultMessage_ = QStringLiteral("Error uploading file: ") + QString::fromUtf8(error.what());
    setStage(0.0, QStringLiteral("Import failed"),
             QStringLiteral("The upload stopped before the server could finish processing the workbook."));
  }
  if (!self) co_return;
  // Reached after a success, a refusal by the server and a caught exception alike; the early
  // returns above happen only when the dialog is gone. The last render frees the tile and the
  // button again.
  importing_ = false;
  render();
}

}  // namespace norvale
