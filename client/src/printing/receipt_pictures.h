#pragma once
// The receipt sections that carry second-language labels, drawn off-screen as pictures and sent
// as bit images: the store header, the tax header, the column titles and the totals block.
//
// A section is laid out in a white box 300 logical pixels wide and captured at twice that
// (600 pixels), in greyscale; the builder then scales it to the paper's printable width. The
// three sections that do not change from sale to sale keep their bytes in PrintImageCache, per
// paper width, for the life of the process.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

namespace norvale {

// Second-language labels: language code → label key → label. Holds the code "ar".
const QHash<QString, QHash<QString, QString>>& languageValues();
// The label of `key` in the store's second language, or none when the second-language switch is
// off or that language has no such label.
std::optional<QString> secondLanguageLabel(const QString& key);

// An element to draw: parts stacked top to bottom in the given width. Each part paints itself at
// `top` (when a painter is given; none only measures) and answers the height it takes.
class ReceiptPicture {
 public:
  using Part = std::function<double(QPainter* painter, double top, double width)>;

  ReceiptPicture& add(Part part);
  // Clear space on the left and right of every part.
  ReceiptPicture& padding(double horizontal);

  // Lays the parts out in `width` (painting them when a painter is given); answers the height.
  double layout(QPainter* painter, double width) const;

 private:
  QList<Part> parts_;
  double padding_ = 0;
};

// The element in a white box 300 logical pixels wide, captured at a pixel ratio of 2: a greyscale
// bitmap 600 pixels wide and as high as the content needs.
QImage widgetToWideImage(const ReceiptPicture& element);

// The pictures, drawn from the settings read now.
ReceiptPicture shopDetailPicture();
ReceiptPicture taxDetailsPicture();
ReceiptPicture rowTitlePicture();

// The figures of the totals block, in minor units.
struct ReceiptTotals {
  QString currency;
  QString taxRateText;  // the rate with two decimals ("5.00")
  QString taxLabel;
  double itemsTotal = 0;  // what the printed lines add up to; shown above a discount
  double discount = 0;    // the order discount; its rows only when above 0
  double subtotal = 0;    // the amount before tax, after the discount: net total less the tax
  double taxAmount = 0;   // the tax collected on the sale (after the discount)
  double netTotal = 0;    // what the customer pays
};

// One row of the totals block: its caption, the key of its second-language label, the amount as
// printed and whether it is the emphasised (net total) row.
struct TotalsRow {
  QString caption;
  QString labelKey;
  QString amount;
  bool emphasised = false;
};
// Top to bottom. With a discount: the items' total, the discount, then the amount before tax,
// the tax and the net total, so that every row follows from the ones above it; without one the
// items' total is the net total and only the last three rows are shown.
QList<TotalsRow> totalsRows(const ReceiptTotals& totals);
ReceiptPicture billCalculationPicture(const ReceiptTotals& totals);

// The sections' ESC/POS bytes for the stored paper. The first three come from the cache when
// present, else are drawn and stored; the totals are drawn on every call.
QByteArray shopDetailImageBytes();
QByteArray taxDetailsImageBytes();
QByteArray rowTitleArabic();
QByteArray billCalculationImage(const ReceiptTotals& totals);

// Draws the three unchanging sections ahead of the first sale (the main shell calls it once after
// sign-in), so a receipt only has to draw its totals.
void warmReceiptPictures();

}  // namespace norvale
