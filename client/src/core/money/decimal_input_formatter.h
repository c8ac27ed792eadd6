#pragma once
// The filter of amount fields: digits with at most one decimal point and at most `decimalRange`
// digits after it. Signs, commas, spaces and exponents are never accepted; an edit the filter
// refuses leaves the field as it was.

#include <QValidator>

namespace norvale {

class DecimalInputFormatter : public QValidator {
  Q_OBJECT
 public:
  explicit DecimalInputFormatter(int decimalRange, QObject* parent = nullptr);

  int decimalRange() const { return decimalRange_; }

  // The text the field holds after an edit from `oldText` to `newText`: the new text when the
  // filter accepts it, else the old one.
  QString formatEditUpdate(const QString& oldText, const QString& newText) const;
  bool accepts(const QString& text) const;

  State validate(QString& input, int& pos) const override;

 private:
  int decimalRange_;
};

// The shared filter of the amount fields, two decimals.
DecimalInputFormatter* priceFormatter();

}  // namespace norvale
