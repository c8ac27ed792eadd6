#pragma once
// An amount with the store currency's mark: the mark, a small gap, then the amount of minor
// units shown in major units (toDisplayPrice).

#include <QColor>
#include <QJsonValue>
#include <QWidget>
#include <optional>

class QLabel;

namespace norvale {

struct CurrencyStyle {
  std::optional<QColor> color;  // the theme's text colour when not given
  int size = 14;                // font size of the amount
  int iconSize = 14;            // size of the mark
  int fontWeight = 600;
};

// The mark of a currency code, compared exactly ("AED", "OMR", "SAR" have glyphs of the font
// "Currency"; any other code, "aed" included, is shown as its own text), with the space that
// follows it.
QWidget* getAptCurrency(const QString& code, const QColor& color, int size);

// The mark of the store currency as text: the glyph of the font "Currency" for "AED", "OMR"
// and "SAR" (text in the brand font takes it from there), else the code itself.
QString currencyMarkText();

// The one text form of an amount of minor units of the store currency, for every place that
// writes money as text (table cells, tiles, chart labels, dialog lines): the mark, a thin
// space, then toDisplayPrice of the amount; a minus sign leads. The `Currency`
// element shows the same mark and amount.
QString moneyText(double minorUnits);

class Currency : public QWidget {
  Q_OBJECT

 public:
  // `price`: minor units as a number or a text; an undefined value or "" shows no amount.
  explicit Currency(const QJsonValue& price, CurrencyStyle style = {}, QWidget* parent = nullptr);

  void setPrice(const QJsonValue& price);
  // The shown amount text (empty when none).
  QString amountText() const;
  // The currency code the mark was made for.
  const QString& code() const { return code_; }

  // The amount text for a price: empty when missing or "", else its display text.
  static QString _formatCurrency(const QJsonValue& price);

 private:
  CurrencyStyle style_;
  QString code_;
  QLabel* amount_;
};

}  // namespace norvale
