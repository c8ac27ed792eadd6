/*
 * Writes amounts of money with the store currency's mark, either as one string or as a widget.
 * Both forms take the code from MainDB, look it up in markOf() and leave the digits to
 * toDisplayPrice(). A code without a glyph stands as its own text. The widget builds its mark once
 * in the constructor, and later prices change the amount label alone.
 */
#include "shell/controls/currency.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "platform/fonts.h"

namespace norvale {

namespace {

// `spaceAfter` is in pixels and is used by the widget form; the text form puts a thin space
// instead.
struct Mark {
  QChar glyph;
  int spaceAfter;
};

std::optional<Mark> markOf(const QString& code) {
  if (code == QStringLiteral("AED")) return Mark{QChar(kAedMark), 3};
  if (code == QStringLiteral("OMR")) return Mark{QChar(kOmrMark), 15};
  if (code == QStringLiteral("SAR")) return Mark{QChar(kSarMark), 0};
  return std::nullopt;
}

// HexArgb keeps the colour's alpha. Without a colour no rule is written, so the label keeps the
// one it would have anyway.
QString colorSheet(const std::optional<QColor>& color) {
  QString sheet = QStringLiteral("background: transparent;");
  if (color) sheet += QStringLiteral(" color: %1;").arg(color->name(QColor::HexArgb));
  return sheet;
}

}  // namespace

QString currencyMarkText() {
  const QString code = MainDB::currency();
  if (const auto mark = markOf(code)) return QString(mark->glyph);
  return code;
}

// The sign is taken off first so that it can lead the mark: -1250 becomes "-", the mark, a thin
// space, then the display text of 1250.
QString moneyText(double minorUnits) {
  const bool negative = minorUnits < 0;
  const QString amount = toDisplayPrice(negative ? -minorUnits : minorUnits);
  const QString money = currencyMarkText() + QChar(0x2009) + amount;  // thin space
  return negative ? QStringLiteral("-") + money : money;
}

// The box is returned without a parent, so the caller must put it in a layout or own it. An
// invalid `color` means none.
QWidget* getAptCurrency(const QString& code, const QColor& color, int size) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("currencyMark"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("currencyMarkText"));
  label->setStyleSheet(colorSheet(color.isValid() ? std::optional<QColor>(color) : std::nullopt));
  int spaceAfter = 0;
  if (const auto mark = markOf(code)) {
    QFont font(QString::fromLatin1(kCurrencyFont));
    font.setPixelSize(size);
    // Without merging, Qt won't borrow a glyph for the mark from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    label->setFont(font);
    label->setText(QString(mark->glyph));
    spaceAfter = mark->spaceAfter;
  } else {
    QFont font(QString::fromLatin1(kBrandFont));
    font.setPixelSize(size);
    label->setFont(font);
    label->setText(code);
  }
  row->addWidget(label);
  if (spaceAfter > 0) row->addSpacing(spaceAfter);
  box->setProperty("spaceAfter", spaceAfter);
  return box;
}

Currency::Currency(const QJsonValue& price, CurrencyStyle style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), code_(MainDB::currency()) {
  setObjectName(QStringLiteral("currency"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QWidget* mark = getAptCurrency(code_, style_.color.value_or(QColor()), style_.iconSize);
  mark->setContentsMargins(0, 1, 0, 0);
  row->addWidget(mark, 0, Qt::AlignVCenter);
  // This adds to the mark's own space: 3 + 3 = 6 px for AED, 15 + 3 = 18 for OMR, 3 for SAR.
  row->addSpacing(3);
  amount_ = new QLabel;
  amount_->setObjectName(QStringLiteral("currencyAmount"));
  QFont font(QString::fromLatin1(kBrandFont));
  font.setPixelSize(style_.size);
  font.setWeight(static_cast<QFont::Weight>(style_.fontWeight));
  amount_->setFont(font);
  amount_->setStyleSheet(colorSheet(style_.color));
  row->addWidget(amount_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setPrice(price);
}

QString Currency::_formatCurrency(const QJsonValue& price) {
  if (price.isUndefined() || price.isNull()) return {};
  if (price.isString() && price.toString().isEmpty()) return {};
  return toDisplayPrice(price);
}

void Currency::setPrice(const QJsonValue& price) { amount_->setText(_formatCurrency(price)); }

QString Currency::amountText() const { return amount_->text(); }

}  // namespace norvale
