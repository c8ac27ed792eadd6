#include "core/money/decimal_input_formatter.h"

namespace norvale {

DecimalInputFormatter::DecimalInputFormatter(int decimalRange, QObject* parent)
    : QValidator(parent), decimalRange_(decimalRange) {}

bool DecimalInputFormatter::accepts(const QString& text) const {
  if (text.isEmpty()) return true;
  int points = 0;
  qsizetype afterPoint = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char('.')) {
      if (++points > 1) return false;
    } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      if (points == 1) ++afterPoint;
    } else {
      return false;
    }
  }
  return afterPoint <= decimalRange_;
}

QString DecimalInputFormatter::formatEditUpdate(const QString& oldText, const QString& newText) const {
  return accepts(newText) ? newText : oldText;
}

QValidator::State DecimalInputFormatter::validate(QString& input, int& /*pos*/) const {
  return accepts(input) ? Acceptable : Invalid;
}

DecimalInputFormatter* priceFormatter() {
  // Shared by every amount field for the life of the process; never destroyed, so no field can
  // outlive it.
  static auto* formatter = new DecimalInputFormatter(2);
  return formatter;
}

}  // namespace norvale
