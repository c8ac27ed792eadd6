/*
 * Offers store and invoice settings in the form callers use, with empty texts in place of absent
 * ones, and works out the business day of a moment. StoreConfigs builds on MainDB and shares its
 * defaults and cached currency, while InvoiceConfigs reads the boxes directly.
 */
#include "core/storage/store_configs.h"

#include <QStringList>

#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

struct HourMinute {
  int hour = 0;
  int minute = 0;
};

// "9:05" gives hour 9 and minute 5; "09:00:00" has three parts and gives none.
std::optional<HourMinute> readTime(const QString& text) {
  const QStringList parts = text.split(QChar(':'));
  if (parts.size() != 2) return std::nullopt;
  bool okHour = false;
  bool okMinute = false;
  HourMinute t{parts[0].trimmed().toInt(&okHour), parts[1].trimmed().toInt(&okMinute)};
  if (!okHour || !okMinute) return std::nullopt;
  return t;
}

}  // namespace

QString StoreConfigs::storeCurrency() { return MainDB::currency(); }
QString StoreConfigs::storeName() { return MainDB::storeName().value_or(QString()); }
QString StoreConfigs::storeAddress() { return MainDB::storeAddress().value_or(QString()); }
QString StoreConfigs::address2() { return MainDB::address2().value_or(QString()); }

std::optional<QDate> StoreConfigs::getWorkingTime(const QDateTime& t) {
  const auto opening = readTime(MainDB::storeOpeningTime());
  const auto closing = readTime(MainDB::storeClosingTime());
  if (!opening || !closing) return std::nullopt;
  const QTime time = t.time();
  // Only the hours are compared, so opening and closing within the same hour doesn't count as
  // running past midnight.
  const bool pastMidnight = closing->hour < opening->hour;
  const bool beforeClosing =
      time.hour() < closing->hour || (time.hour() == closing->hour && time.minute() < closing->minute);
  // Open from 18:00 to 02:30, a sale at 01:45 belongs to the day before, while 02:30 itself and
  // 23:00 keep their own date. With 09:00 to 21:00 the date is never moved.
  return pastMidnight && beforeClosing ? t.date().addDays(-1) : t.date();
}

bool InvoiceConfigs::showPaymentMethod() {
  QJsonValue value = DB::configs().get(QStringLiteral("show_pay_method"));
  // The main box is asked only when the snapshot has no value or null; an empty text in the
  // snapshot stands and gives false.
  if (value.isUndefined() || value.isNull()) value = DB::main().get(QStringLiteral("showPaymentMethod"));
  const auto text = jsonText(value);
  return text && text->toLower() == QStringLiteral("true");
}

std::optional<QString> InvoiceConfigs::invoiceFooterText() {
  const QJsonValue value = DB::main().get(QStringLiteral("invoiceFooterText"));
  // An object or array gives none, as an absent footer does.
  if (value.isObject() || value.isArray()) return std::nullopt;
  return jsonText(value);
}

}  // namespace norvale
