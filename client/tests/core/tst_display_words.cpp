// Stored keys and times as people read them, and refusals of a permission in words: the keys
// the screens met raw ("partially_paid", "bank", "expense"), a key nobody listed, stored times
// with a zone, and the permission a refused call names.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "core/net/refusal_words.h"
#include "core/util/display_words.h"
#include "support/test_main.h"

using namespace norvale;

// There is no fixture and no member, so the tests and their rows don't depend on order. Each table
// row stands for one rule of the wording; a changed rule should show up as a changed row.
class TstDisplayWords : public QObject {
  Q_OBJECT

 private slots:
  // The general rule makes the key lower case, turns underscores and hyphens into blanks and gives
  // the first letter a capital: "store_credit-note" becomes "Store credit note". Keys that nobody
  // listed go through it too.
  void keysAsWords_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("words");
    QTest::newRow("payment state") << "partially_paid" << "Partially paid";
    QTest::newRow("upper case as stored elsewhere") << "PARTIALLY_PAID" << "Partially paid";
    QTest::newRow("order state") << "in_progress" << "In progress";
    QTest::newRow("order type") << "in_shop" << "In shop";
    // An exception to the rule, which by spelling alone would give "Bank".
    QTest::newRow("method the server stores for online") << "bank" << "Online";
    QTest::newRow("expense category") << "other" << "Other";
    QTest::newRow("cash movement") << "drawer_withdrawal" << "Drawer withdrawal";
    QTest::newRow("a key nobody listed") << "store_credit-note" << "Store credit note";
    // A key of blanks gives an empty text, not blanks and not a dash.
    QTest::newRow("blank") << "  " << "";
  }
  void keysAsWords() {
    QFETCH(QString, key);
    QFETCH(QString, words);
    QCOMPARE(keyWords(key), words);
  }

  void partialMeansAPartPaymentAsAPaymentState() {
    // A separate function for payment states, because the word by itself would read just
    // "Partial".
    QCOMPARE(paymentStatusWords(QStringLiteral("partial")), QStringLiteral("Partially paid"));
  }

  // A stored UTC time is shown in local time in the store's format; text that is no time is "-".
  void storedTimes() {
    const QDateTime utc(QDate(2026, 12, 24), QTime(16, 30), Qt::UTC);
    // The expected text is built from the machine's own zone, so the test holds anywhere. At
    // +04:00, for example, 16:30 UTC has to read "24 Dec 2026, 08:30 PM".
    const QDateTime local = utc.toLocalTime();
    QCOMPARE(storeDateTime(QStringLiteral("2026-12-24T16:30:00Z")),
             englishDate(local, QStringLiteral("dd MMM yyyy, hh:mm AP")));
    // A QDateTime and its stored text must give the same words.
    QCOMPARE(storeDateTime(utc), storeDateTime(QStringLiteral("2026-12-24T16:30:00Z")));
    QCOMPARE(storeTime(local), englishDate(local, QStringLiteral("hh:mm AP")));
    QCOMPARE(storeDateTime(QStringLiteral("yesterday")), QStringLiteral("-"));
    // An invalid time is shown the same way as text that can't be read.
    QCOMPARE(storeDate(QDateTime()), QStringLiteral("-"));
  }

  // The wording is chosen by method and path together. Ids within the path don't matter, and the
  // path may come with or without its leading "/v1/", as the first two rows show.
  void refusedPermissionsInWords_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("closing a shift") << QByteArray("POST") << "shifts/0b9e/close"
                                     << "You don't have permission to close shifts";
    QTest::newRow("cash in") << QByteArray("POST") << "/v1/shifts/0b9e/cash-movements"
                             << "You don't have permission to record cash in or cash out";
    QTest::newRow("voiding an order") << QByteArray("POST") << "orders/1/void"
                                      << "You don't have permission to void orders";
    // Ends in "/void" like the row above but names another permission, so the last part of a path
    // isn't enough to choose by.
    QTest::newRow("voiding a payment") << QByteArray("POST") << "orders/1/payments/2/void"
                                       << "You don't have permission to refund orders or void payments";
    QTest::newRow("linking a table") << QByteArray("PUT") << "tables/5"
                                     << "You don't have permission to change tables and sections";
    // What follows the question mark must not keep the route from being recognised.
    QTest::newRow("a report, query ignored") << QByteArray("GET") << "reports/vat?month=2026-12"
                                             << "You don't have permission to see the VAT report";
    // An unknown route still gets a full sentence, never the server's bare "Forbidden".
    QTest::newRow("a route nobody listed") << QByteArray("GET") << "gadgets/1"
                                           << "You don't have permission to do this";
  }
  void refusedPermissionsInWords() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, message);
    const QJsonObject refusal{{"success", false}, {"error", QJsonObject{{"message", "Forbidden"}}}};
    // The words go where the screens already look, under "message"; the server's own text isn't
    // lost but moves to "serverMessage".
    const QJsonObject worded = wordedRefusal(refusal, 403, method, path).toObject();
    QCOMPARE(worded["error"].toObject()["message"].toString(), message);
    QCOMPARE(worded["error"].toObject()["serverMessage"].toString(), QStringLiteral("Forbidden"));
  }

  // A count names one thing in the singular, anything else in the plural.
  void countsWithTheirNoun() {
    QCOMPARE(countOf(1, QStringLiteral("item"), QStringLiteral("items")), QStringLiteral("1 item"));
    QCOMPARE(countOf(0, QStringLiteral("item"), QStringLiteral("items")), QStringLiteral("0 items"));
    // The noun is used as given, capitals included.
    QCOMPARE(countOf(4, QStringLiteral("Item"), QStringLiteral("Items")), QStringLiteral("4 Items"));
  }

  // A key the answer names wins over the route's; answers that are no 403 stay as they came.
  void theAnswersOwnKeyAndOtherAnswers() {
    // The route, GET orders, has nothing to do with voiding; the words about voiding can come only
    // from the code in the answer.
    const QJsonObject named{{"success", false},
                            {"error", QJsonObject{{"message", "Forbidden"}, {"code", "orders.void"}}}};
    QCOMPARE(wordedRefusal(named, 403, "GET", "orders").toObject()["error"].toObject()["message"].toString(),
             QStringLiteral("You don't have permission to void orders"));
    const QJsonObject refused{{"success", false}, {"error", QJsonObject{{"message", "shift is not open"}}}};
    // Compares the whole object, so an answer with status 400 may not even gain a "serverMessage".
    QCOMPARE(wordedRefusal(refused, 400, "POST", "orders").toObject(), refused);
  }

  // What staff read of a message: the server's lower-case texts become sentences (alone or
  // after the client's lead-in), the ones that mean nothing to staff plain words; the client's
  // own texts, colons and all, stay exactly as written.
  void messagesAsStaffReadThem_data() {
    // Rows that change come first, then the client's own texts, which must come back letter for
    // letter.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server text") << "shift is not open"
                                 << "Shift is not open.";
    // A colon between two clauses of a server text becomes a full stop, and the second clause gets
    // its own capital. The quoted "x" stays as it is.
    QTest::newRow("server text with a clause") << "parsing \"x\": invalid syntax"
                                               << "Parsing \"x\". Invalid syntax.";
    // The status in quotes is carried into the sentence: "completed" here, "voided" in the next
    // row.
    QTest::newRow("edit lock") << "cannot modify order in 'completed' status"
                               << "This order is already completed, so it can no longer be changed.";
    // The lead-in becomes a sentence of its own, and the rest is worded as if it stood alone.
    QTest::newRow("edit lock after a lead-in") << "Failed to save order: cannot modify order in 'voided' status"
                                               << "Failed to save order. This order is already voided, so it can "
                                                  "no longer be changed.";
    QTest::newRow("server text after a lead-in") << "Failed to add customer: customer name is required"
                                                 << "Failed to add customer. Customer name is required.";
    // Table and column names mean nothing to staff, so they are dropped altogether.
    QTest::newRow("store's unique index") << "Failed to create table: UNIQUE constraint failed: tables.license_id, "
                                             "tables.table_number"
                                          << "Failed to create table. This repeats a name or number that is "
                                             "already taken.";
    // This one has a fixed wording; by the general rule it would keep the server's phrase "that is
    // closed".
    QTest::newRow("closed shift") << "the payment was taken in a shift that is closed: refund it instead"
                                  << "This payment was taken in a shift that is already closed. Refund it instead.";
    // Already starts with a capital, so it doesn't even gain a full stop.
    QTest::newRow("client text") << "Invalid Amount"
                                 << "Invalid Amount";
    QTest::newRow("client text with a colon") << "Nothing was deleted: products are kept on the server. Ask there."
                                              << "Nothing was deleted: products are kept on the server. Ask there.";
    // Lower case after a colon isn't reason enough to split: the id would otherwise become "B-17."
    // in a sentence of its own.
    QTest::newRow("client text, then an id") << "Cloud backup completed: b-17"
                                             << "Cloud backup completed: b-17";
    QTest::newRow("client text, then a capital") << "Test page failed: The printer refused."
                                                 << "Test page failed: The printer refused.";
  }
  void messagesAsStaffReadThem() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // An exact comparison, so a missing full stop or a doubled blank fails the row.
    QCOMPARE(refusalSentence(message), shown);
  }
};

NORVALE_TEST(TstDisplayWords)
#include "tst_display_words.moc"
