/*
 * Builds the receipt's picture sections and turns them into printer bytes. Each section function
 * stacks parts in a ReceiptPicture, and widgetToWideImage runs those parts twice: once without a
 * painter to add up the height, then with one to paint a bitmap of that height. Both runs must
 * therefore give the same heights, or the content is cut off or leaves a blank strip. The store
 * header, tax header and column titles pass through cachedPicture, which draws only when it has no
 * stored bytes, while the totals are drawn on every call.
 */
#include "printing/receipt_pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/download_service.h"
#include "core/storage/main_db.h"
#include "platform/fonts.h"
#include "printing/print_image_cache.h"
#include "printing/receipt_configs.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {

// Logical width of the box a section is laid out in, and the capture's pixel ratio.
constexpr double kBoxWidth = 300;
constexpr int kPixelRatio = 2;

// Sizes are in pixels rather than points, so the layout does not depend on a screen's resolution.
// They are logical pixels: size 14 covers 28 pixels of the bitmap once the capture ratio of 2
// applies.
QFont pictureFont(const char* family, int pixelSize, bool bold = false) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // Outlines as the font draws them, so a picture is the same on every machine.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont receiptBrandFont(int pixelSize, bool bold = false) { return pictureFont(kBrandFont, pixelSize, bold); }
QFont labelFont(int pixelSize, bool bold = false) { return pictureFont(kSecondLanguageFont, pixelSize, bold); }
// The text style of amounts and column titles: the application's font.
QFont defaultFont(int pixelSize = 14, bool bold = false) { return receiptBrandFont(pixelSize, bold); }

// Both measures come from the font alone and need no painter, so the measuring run and the
// painting run get the same numbers.
double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }
double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// Draws one line with its top-left corner at (x, top), scaled by `scale`.
void drawLine(QPainter* painter, double x, double top, const QFont& font, const QString& text, double scale = 1) {
  // The measuring run passes no painter. Callers work out the height themselves, so nothing is
  // lost by leaving here.
  if (!painter) return;
  painter->save();
  painter->setFont(font);
  painter->setPen(theme::ink);
  // Moving before scaling keeps x and top in the picture's own units. In the other order a scale
  // of 0.5 would halve the position too.
  painter->translate(x, top);
  painter->scale(scale, scale);
  // drawText takes the baseline, so the ascent is added to make `top` the upper edge of the line.
  painter->drawText(QPointF(0, QFontMetricsF(font).ascent()), text);
  painter->restore();
}

enum class Place { Left, Center, Right };

// The left edge for content of a known width. With left 0, width 276 and content 100, Center gives
// 88 and Right gives 176. Content wider than the space gives a position before `left` for both.
double placeX(Place place, double left, double width, double contentWidth) {
  switch (place) {
    case Place::Center:
      return left + (width - contentWidth) / 2;
    case Place::Right:
      return left + width - contentWidth;
    case Place::Left:
      break;
  }
  return left;
}

// A line that shrinks to fit the width and never grows; an empty text still takes its line.
ReceiptPicture::Part fittedLine(QString text, QFont font, Place place = Place::Center) {
  // The part keeps its own text and font, since it runs after this function has returned, and runs
  // twice.
  return [text = std::move(text), font = std::move(font), place](QPainter* painter, double top, double width) {
    const double natural = textWidth(font, text);
    // In a width of 276, a text 552 wide gets scale 0.5 and takes half its usual height. An empty
    // text measures 0, keeps scale 1 and so holds a full line.
    const double scale = natural > width && natural > 0 ? width / natural : 1.0;
    drawLine(painter, placeX(place, 0, width, natural * scale), top, font, text, scale);
    return lineHeight(font) * scale;
  };
}

ReceiptPicture::Part gap(double height) {
  return [height](QPainter*, double, double) { return height; };
}

// A picture at its natural size, shrunk (keeping its shape) to fit the width, centred.
ReceiptPicture::Part centredImage(QImage image) {
  return [image = std::move(image)](QPainter* painter, double top, double width) {
    // Image pixels count as logical units here, so an unshrunk logo 100 pixels wide covers 200
    // pixels of the bitmap.
    double w = image.width();
    double h = image.height();
    if (w > width) {
      // The height has to be worked out while `w` still holds the old width. An image of 552 by
      // 200 in a width of 276 becomes 276 by 100.
      h = h * width / w;
      w = width;
    }
    if (painter) {
      painter->save();
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(QRectF((width - w) / 2, top, w, h), image);
      painter->restore();
    }
    return h;
  };
}

// `flex` is the column's share of the row's width, and `indent` is kept clear at the column's left
// before `place` is applied. Both text sizes are pixel sizes.
struct TitleColumn {
  int flex;
  QString title;
  int titleSize;
  QString labelKey;
  int labelSize;
  Place place;
  double indent;
};

// The column titles: one row of four columns, each a title over its second-language label.
ReceiptPicture::Part titleRow(QList<TitleColumn> columns) {
  // Texts keep their size in this row, unlike in fittedLine, so a title and its label have to fit
  // their column. The flex values must add up to more than 0, as the width is divided by their
  // sum.
  return [columns = std::move(columns)](QPainter* painter, double top, double width) {
    int flexTotal = 0;
    for (const auto& c : columns) flexTotal += c.flex;
    double left = 0;
    double height = 0;
    for (const auto& c : columns) {
      const double columnWidth = width * c.flex / flexTotal;
      const double inner = columnWidth - c.indent;
      const QFont titleFont = defaultFont(c.titleSize);
      double y = top;
      drawLine(painter, placeX(c.place, left + c.indent, inner, textWidth(titleFont, c.title)), y, titleFont, c.title);
      y += lineHeight(titleFont);
      // Looked up in both runs, as a label adds a line to the column's height. Without one the
      // column is only as high as its title.
      if (const auto label = secondLanguageLabel(c.labelKey)) {
        const QFont font = labelFont(c.labelSize);
        drawLine(painter, placeX(c.place, left + c.indent, inner, textWidth(font, *label)), y, font, *label);
        y += lineHeight(font);
      }
      // The tallest column sets the row's height, so the next part starts below every label.
      height = std::max(height, y - top);
      left += columnWidth;
    }
    return height;
  };
}

// A totals row: the caption on the left with its label 10 to its right, the amount on the right.
ReceiptPicture::Part totalsRow(QString caption, QFont captionFont, QString labelKey, bool labelBold, QString amount,
                               bool amountBold) {
  // Captures by copy, because the part runs after the arguments of this call are gone.
  return [=](QPainter* painter, double top, double width) {
    constexpr double kRowSpacing = 2;
    const QFont amountFont = defaultFont(14, amountBold);
    double height = lineHeight(captionFont);
    drawLine(painter, 0, top, captionFont, caption);
    if (const auto label = secondLanguageLabel(labelKey)) {
      const QFont font = labelFont(10, labelBold);
      // Labels sit on the caption's line, centred on its height.
      const double labelTop = top + (lineHeight(captionFont) - lineHeight(font)) / 2;
      drawLine(painter, textWidth(captionFont, caption) + 10, labelTop, font, *label);
      height = std::max(height, lineHeight(font));
    }
    // The amount is centred on the caption and label. When its font is taller than they are, the
    // centred position would lie above the row: a height of 16 and an amount of 20 give 2 above
    // `top`. The maximum holds it at `top`, and the row then grows to the amount's height.
    const double amountTop = top + (height - lineHeight(amountFont)) / 2;
    drawLine(painter, width - textWidth(amountFont, amount), std::max(top, amountTop), amountFont, amount);
    height = std::max(height, lineHeight(amountFont));
    return height + kRowSpacing;
  };
}

QByteArray pictureBytes(const ReceiptPicture& picture) {
  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  return generator.image(widgetToWideImage(picture));
}

// A cached section: the stored bytes for this key and the stored paper, else drawn now.
QByteArray cachedPicture(const QString& key, const std::function<ReceiptPicture()>& draw) {
  // The bytes are made for one paper width; a paper changed during a run gets pictures of its own.
  const QString entry = key + QStringLiteral("@") + QString::number(printableWidth(ReceiptConfigs::getPaperSize()));
  // `draw` comes in as a function so that a hit returns before anything is laid out or painted.
  if (auto stored = PrintImageCache::get(entry)) return *stored;
  QByteArray bytes = pictureBytes(draw());
  PrintImageCache::set(entry, bytes);
  return bytes;
}

// A store name that is not set becomes an empty text, which fittedLine still gives a line.
QString orEmpty(const std::optional<QString>& text) { return text.value_or(QString()); }

}  // namespace

// Built on the first call and returned by reference. secondLanguageLabel compares iterators from
// separate calls, which works only because each call gives the same table.
const QHash<QString, QHash<QString, QString>>& languageValues() {
  static const QHash<QString, QHash<QString, QString>> values{
      {QStringLiteral("ar"),
       {
           {QStringLiteral("taxInvoice"), QStringLiteral("فاتورة ضريبية")},
           {QStringLiteral("item"), QStringLiteral("الصنف")},
           {QStringLiteral("price"), QStringLiteral("السعر")},
           {QStringLiteral("qty"), QStringLiteral("الكمية")},
           {QStringLiteral("amount"), QStringLiteral("المبلغ")},
           {QStringLiteral("subTotal"), QStringLiteral("المجموع")},
           {QStringLiteral("discount"), QStringLiteral("الخصم")},
           {QStringLiteral("tax"), QStringLiteral("ضريبة")},
           {QStringLiteral("netTotal"), QStringLiteral("المجموع الكلي")},
           {QStringLiteral("itemsTotal"), QStringLiteral("إجمالي الأصناف")},
       }},
  };
  return values;
}

// An unknown language or key gives none, like the switch being off, and callers then leave the
// label out instead of printing the key.
std::optional<QString> secondLanguageLabel(const QString& key) {
  if (!MainDB::showSecondaryLangInReceipt()) return std::nullopt;
  const auto language = languageValues().constFind(MainDB::systemSecondaryLanguage());
  if (language == languageValues().constEnd()) return std::nullopt;
  const auto label = language->constFind(key);
  if (label == language->constEnd()) return std::nullopt;
  return *label;
}

ReceiptPicture& ReceiptPicture::add(Part part) {
  parts_.append(std::move(part));
  return *this;
}

// Only stored here and applied in layout, so it may be set before or after the parts are added. A
// later call replaces the earlier value.
ReceiptPicture& ReceiptPicture::padding(double horizontal) {
  padding_ = horizontal;
  return *this;
}

double ReceiptPicture::layout(QPainter* painter, double width) const {
  // A padding of 12 in a width of 300 leaves 276 for the parts. Padding of more than half the
  // width leaves 0, never a negative width.
  const double inner = std::max(0.0, width - 2 * padding_);
  if (painter) {
    painter->save();
    painter->translate(padding_, 0);
  }
  double top = 0;
  // Each part's answer moves the start of the next one, so a part must return its height even when
  // it paints nothing.
  for (const Part& part : parts_) top += part(painter, top, inner);
  if (painter) painter->restore();
  return top;
}

QImage widgetToWideImage(const ReceiptPicture& element) {
  // Comes ahead of the measuring run so that both runs work with the same fonts.
  registerFonts();
  const double height = element.layout(nullptr, kBoxWidth);
  // Rounded up so the last line is not clipped: a height of 100.3 becomes 201 pixels. The minimum
  // of 1 covers a picture without parts, since an image of height 0 cannot be painted on.
  const int pixelHeight = std::max(1, static_cast<int>(std::ceil(height * kPixelRatio)));
  QImage surface(static_cast<int>(kBoxWidth) * kPixelRatio, pixelHeight, QImage::Format_ARGB32_Premultiplied);
  // Lets the painter work in logical units, so the parts draw in a width of 300 while the bitmap
  // has 600 pixels.
  surface.setDevicePixelRatio(kPixelRatio);
  surface.fill(Qt::transparent);
  {
    // The inner block ends the painter before the surface is converted.
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The height is taken back from the rounded pixel count, 201 pixels giving 100.5, so the last
    // pixel row is filled as well. A row left transparent would turn black in greyscale.
    painter.fillRect(QRectF(0, 0, kBoxWidth, pixelHeight / static_cast<double>(kPixelRatio)), theme::paper);
    element.layout(&painter, kBoxWidth);
  }
  QImage grey = surface.convertToFormat(QImage::Format_Grayscale8);
  grey.setDevicePixelRatio(1);
  return grey;
}

ReceiptPicture shopDetailPicture() {
  ReceiptPicture picture;
  picture.padding(12);
  // The logo needs a stored address, a downloaded file and a file that loads as an image. If one
  // of these fails, the section simply starts with the store's name.
  if (const auto logoName = MainDB::storeLogo()) {
    // The logo was downloaded under the last segment of its address.
    const QString fileName = logoName->section(QChar('/'), -1);
    if (const auto path = DownloadService::getDownloadedFile(fileName)) {
      QImage logo(*path);
      if (!logo.isNull()) picture.add(centredImage(std::move(logo)));
    }
  }
  picture.add(fittedLine(orEmpty(MainDB::storeName()), receiptBrandFont(25, true)));
  // Missing and empty details are skipped, because fittedLine would print an empty one as a blank
  // line.
  for (const auto& line : {MainDB::storeAddress(), MainDB::address2(), MainDB::storePhone(), MainDB::storeEmail()}) {
    if (line && !line->isEmpty()) picture.add(fittedLine(*line, receiptBrandFont(12, true)));
  }
  picture.add(gap(10));
  return picture;
}

ReceiptPicture taxDetailsPicture() {
  ReceiptPicture picture;
  picture.padding(12);
  picture.add(fittedLine(QStringLiteral("TAX INVOICE"), receiptBrandFont(14, true)));
  if (const auto label = secondLanguageLabel(QStringLiteral("taxInvoice"))) {
    picture.add(fittedLine(*label, labelFont(12, true)));
  }
  picture.add(gap(5));
  picture.add(fittedLine(TaxConfigs::taxNumberLabel() + QStringLiteral(" : ") + TaxConfigs::businessTaxNumber(),
                         receiptBrandFont(12)));
  return picture;
}

// The shares add up to 12. Inside the padding 276 remains, so the item column gets 138, of which
// 20 is indent, and the other three get 46 each.
ReceiptPicture rowTitlePicture() {
  ReceiptPicture picture;
  picture.padding(12);
  picture.add(titleRow({
      {6, QStringLiteral("Item"), 12, QStringLiteral("item"), 10, Place::Left, 20},
      {2, QStringLiteral("Price"), 12, QStringLiteral("price"), 9, Place::Center, 0},
      {2, QStringLiteral("Qty"), 12, QStringLiteral("qty"), 8, Place::Center, 0},
      {2, QStringLiteral("Amount"), 11, QStringLiteral("amount"), 9, Place::Center, 0},
  }));
  return picture;
}

// Nothing is calculated here, so the caller's figures must already agree. For example, items 10500
// less discount 1050 leave net 9450, printed as 9000 before tax, 450 tax and 9450 net.
QList<TotalsRow> totalsRows(const ReceiptTotals& totals) {
  // The sign is put before the formatted text, so the discount is passed as a positive figure.
  const auto amount = [&totals](double value, const QString& sign = {}) {
    return sign + toDisplayPrice(value) + QStringLiteral(" ") + totals.currency;
  };
  QList<TotalsRow> rows;
  if (totals.discount > 0) {
    rows.append({QStringLiteral("Items Total"), QStringLiteral("itemsTotal"), amount(totals.itemsTotal)});
    rows.append({QStringLiteral("Discount"), QStringLiteral("discount"), amount(totals.discount, QStringLiteral("-"))});
  }
  rows.append({QStringLiteral("Total (Ex. ") + totals.taxLabel + QStringLiteral(")"), QStringLiteral("subTotal"),
               amount(totals.subtotal)});
  rows.append({totals.taxLabel + QStringLiteral(" Amount (") + totals.taxRateText + QStringLiteral("%)"),
               QStringLiteral("tax"), amount(totals.taxAmount)});
  rows.append({QStringLiteral("Net Total"), QStringLiteral("netTotal"), amount(totals.netTotal), true});
  return rows;
}

ReceiptPicture billCalculationPicture(const ReceiptTotals& totals) {
  ReceiptPicture picture;
  picture.padding(8);
  for (const TotalsRow& row : totalsRows(totals)) {
    // The emphasised flag sets the caption's size and weight, and also makes the label and the
    // amount bold.
    picture.add(totalsRow(row.caption, row.emphasised ? receiptBrandFont(14, true) : receiptBrandFont(12), row.labelKey,
                          row.emphasised, row.amount, row.emphasised));
  }
  return picture;
}

QByteArray shopDetailImageBytes() {
  const QString key = QStringLiteral("shop_detail_") + orEmpty(MainDB::storeName()) + QStringLiteral("_") +
                      orEmpty(MainDB::storeAddress());
  return cachedPicture(key, shopDetailPicture);
}

QByteArray taxDetailsImageBytes() {
  const QString key = QStringLiteral("tax_invoice_") + TaxConfigs::taxNumberLabel() + QStringLiteral("_") +
                      TaxConfigs::businessTaxNumber();
  return cachedPicture(key, taxDetailsPicture);
}

QByteArray rowTitleArabic() { return cachedPicture(QStringLiteral("receipt_row_title"), rowTitlePicture); }

QByteArray billCalculationImage(const ReceiptTotals& totals) { return pictureBytes(billCalculationPicture(totals)); }

// The returned bytes are dropped, as the calls serve to fill the cache. The entries are for the
// paper stored at this moment; a paper with another printable width has its sections drawn when
// first asked for.
void warmReceiptPictures() {
  shopDetailImageBytes();
  taxDetailsImageBytes();
  rowTitleArabic();
}

}  // namespace norvale
