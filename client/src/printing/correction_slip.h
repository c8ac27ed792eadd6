#pragma once
// The slip of a refund or a void, printed on the receipt printer when the correction is booked:
// what went back to the customer (or was taken off the order), by which method, why and by whom.
// It goes with the cash out of the drawer, so a cash refund or void opens the drawer when the
// store's "open drawer after print" switch is on. Without a receipt printer nothing is sent.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/order_records.h"

namespace norvale {

enum class CorrectionKind { refund, orderVoid, paymentVoid };

struct CorrectionSlip {
  CorrectionKind kind = CorrectionKind::refund;
  QString invoiceNumber;
  std::optional<QString> customerName;
  // The lines taken back by a refund of items: name (with its variant) and units.
  QList<std::pair<QString, qint64>> lines;
  // The rows the correction booked: method ("cash", "card", ...) and amount, minor units.
  QList<std::pair<QString, double>> rows;
  double total = 0;
  QString reason;
  QString note;
  QString staffName;
  bool openDrawer = false;
};

// The slip of the correction that turned `before` into `after` (the server's answer): the refund
// and void rows of `after` that `before` lacks, and for a refund its newest refund record.
CorrectionSlip correctionSlipOf(CorrectionKind kind, const OrderModel& before, const OrderModel& after,
                                const QString& staffName);
// "REFUND", "VOID" or "PAYMENT VOID".
QString correctionTitle(CorrectionKind kind);
QByteArray correctionSlipBytes(const CorrectionSlip& slip);

// Prints the slip of a booked correction in the background, as the receipt printer is set up:
// nothing without one; a printer that fails leaves a message.
void printCorrectionSlip(CorrectionKind kind, const OrderModel& before, const OrderModel& after);

}  // namespace norvale
