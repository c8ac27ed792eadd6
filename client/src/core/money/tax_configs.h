#pragma once
// The store's tax settings, read from the configuration snapshot ("bConfigs") at every call and,
// only where a key is absent there, from its older key in the main box ("bMain").

#include <QString>
#include <QtGlobal>

namespace norvale {

class TaxConfigs {
 public:
  // "enable_tax": a stored boolean as it is; a text counts as on when it is "true", "1" or "yes"
  // (trimmed, any case); absent is off.
  static bool taxEnabled();
  // "tax_method" as text; "inclusive" when absent. Only the exact text "inclusive" means inclusive.
  static QString taxCalculationMethod();
  static bool isInclusive() { return taxCalculationMethod() == QStringLiteral("inclusive"); }
  // "tax_rate" as a percentage (5 means 5 %); absent or unreadable is 0.
  static double defaultTaxRate();
  // The rate the server taxes order lines at: "tax_rate" read exactly from its decimal text and
  // given in basis points (hundredths of a percent), truncated toward zero ("8.2" is 820, "12.345"
  // is 1234); 0 when tax is off or the rate is unreadable, negative or out of range.
  static qint64 taxRateBasisPoints();
  // "tax_name"; "VAT" when absent.
  static QString taxLabel();
  // "tax_number_label"; "TRN" when absent.
  static QString taxNumberLabel();
  // "tax_number"; empty when absent.
  static QString businessTaxNumber();
  static bool hasTaxNumber() { return !businessTaxNumber().isEmpty(); }
  // The label with the rate: "VAT (5%)", "VAT (7.50%)", "VAT" at rate 0; "Tax" for a blank label.
  static QString taxDisplayLabel();
  // The tax of an amount at the default rate: contained in it under the inclusive method
  // (amount × rate / (rate + 100)), added on top otherwise (amount × rate / 100); 0 when tax is
  // off. Not rounded.
  static double calculateTax(double amount);
};

}  // namespace norvale
