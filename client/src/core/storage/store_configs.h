#pragma once
// Store and invoice settings read from the configuration snapshot (and, for two invoice
// settings, from the main box where older clients kept them).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace norvale {

class StoreConfigs {
 public:
  static QString storeCurrency();  // same as MainDB::currency()
  static QString storeName();      // "branch_name", empty when absent
  static QString storeAddress();   // "branch_address1", empty when absent
  static QString address2();       // "branch_address2", empty when absent

  // The business day of moment `t`: on a day that runs past midnight (closing hour before
  // opening hour) a moment before the closing time belongs to the previous calendar day. None
  // when the opening or closing time is not two numbers separated by ":".
  static std::optional<QDate> getWorkingTime(const QDateTime& t);
};

class InvoiceConfigs {
 public:
  // "show_pay_method" of the snapshot, else "showPaymentMethod" of the main box; true only when
  // its text in lower case is "true".
  static bool showPaymentMethod();
  // "invoiceFooterText" of the main box.
  static std::optional<QString> invoiceFooterText();
};

}  // namespace norvale
