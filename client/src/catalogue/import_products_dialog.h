#pragma once
// The spreadsheet import: the manager picks an .xlsx workbook, sees how many product rows it
// holds, and uploads it; the server creates the products the catalogue does not hold yet and
// refuses a row for one it holds (an import never changes a product). The upload shows its
// progress in named stages and ends with the counts the server reports and every refused row with
// its reason, which stay on screen until the manager closes the dialog. Opened by
// showImportProductsDialog (catalogue_forms.h).

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "catalogue/catalogue_forms.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QPushButton;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QFrame;

namespace norvale {

class IndeterminateBar;
class SubmitButton;

class ImportProductsDialog : public DialogFrame {
  Q_OBJECT

 public:
  explicit ImportProductsDialog(AfterImport afterImport, QWidget* parent = nullptr);

  QCoro::Task<void> pickFile();
  QCoro::Task<void> analyzeWorkbook(QString path);
  QCoro::Task<void> importProducts();

  // The state as shown.
  const QString& fileName() const { return fileName_; }
  qint64 fileSize() const { return fileSize_; }
  bool isAnalysing() const { return analysing_; }
  bool isImporting() const { return importing_; }
  bool isDone() const { return done_; }
  const std::optional<QString>& resultMessage() const { return resultMessage_; }
  const std::optional<double>& progress() const { return progress_; }
  const std::optional<QString>& stageTitle() const { return stageTitle_; }
  const std::optional<QString>& stageDetail() const { return stageDetail_; }
  const std::optional<int>& detectedRows() const { return detectedRows_; }
  const std::optional<int>& sheets() const { return sheets_; }
  // The refused rows as listed: "Row 3 · Latte: invalid price "abc"".
  const QStringList& refusedRows() const { return refusedRows_; }
  QPushButton* doneButton() const { return footPrimary(); }
  // The closing message and the status panel's line of a finished import from the server's
  // counts: "Imported 8 products. 2 rows could not be imported.", "8 products imported, 2 rows
  // need attention." (a count of 1 names one product, one row: "1 row needs attention.").
  static QString resultText(qint64 created, qint64 failed);
  static QString doneDetail(qint64 created, qint64 failed);
  // The file tile's second line.
  QString fileLine() const;
  // Whether the result box has the red look.
  bool resultLooksFailed() const;
  SubmitButton* importButton() const { return button_; }
  QFrame* fileTile() const { return fileTile_; }

  // "Detected N product rows across S sheet(s)."
  static QString formattingDetail(const std::optional<int>& rows, const std::optional<int>& sheets);
  // "x.xx MB workbook ready for import."
  static QString sizeLine(qint64 bytes);

 signals:
  void stateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void setStage(std::optional<double> progress, const QString& title, const std::optional<QString>& detail);
  void onSendProgress(qint64 sent, qint64 total);

  AfterImport afterImport_;
  QString filePath_;
  QString fileName_;
  qint64 fileSize_ = 0;
  bool analysing_ = false;
  bool importing_ = false;
  bool done_ = false;
  std::optional<QString> resultMessage_;
  std::optional<double> progress_;
  std::optional<QString> stageTitle_;
  std::optional<QString> stageDetail_;
  std::optional<int> detectedRows_;
  std::optional<int> sheets_;
  QStringList refusedRows_;
  quint64 analysis_ = 0;

  QFrame* fileTile_;
  QLabel* fileNameLabel_;
  QLabel* fileLineLabel_;
  QStackedWidget* analysisPanel_;
  QLabel* rowsValue_;
  QLabel* sheetsValue_;
  QFrame* status_;
  QLabel* statusIcon_;
  QLabel* statusTitle_;
  QLabel* statusDetail_;
  QProgressBar* bar_;
  IndeterminateBar* busyBar_;
  SubmitButton* button_;
  QFrame* result_;
  QLabel* resultText_;
  QFrame* refusals_;
  QScrollArea* refusalsScroll_;
  QLabel* refusalsText_;
};

}  // namespace norvale
