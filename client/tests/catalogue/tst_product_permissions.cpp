// The catalogue's offer checks over the signed-in member's permission list (absent keys allow,
// any matching entry that does not say exactly "deny" allows), the device-backup checks (deny by
// default) and the two readers of a write's answer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "catalogue/product_permissions.h"
#include "core/session/auth_repository.h"
#include "support/client_helpers.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// Signs in a made-up member holding these "key=effect" entries (none: nobody signed in).
void holdPermissions(const std::optional<QStringList>& entries) {
  // No list and an empty list are different cases: std::nullopt ends any session, while an empty
  // list goes on to sign in a member who holds no entries.
  if (!entries) {
    AuthRepository::instance().clearSession();
    return;
  }
  AuthSession session = test::madeUpSession();
  session.staff.id = QStringLiteral("staff-1");
  // Whatever the made-up session brings along is dropped, so the row's entries alone decide the
  // outcome.
  session.staff.permissions.clear();
  for (const QString& entry : *entries) {
    // The split is at the first '=': "products.write=deny" becomes key "products.write" and effect
    // "deny".
    session.staff.permissions.append({entry.section('=', 0, 0), entry.section('=', 1)});
  }
  AuthRepository::instance().persistSession(session);
}

// Text that fails to parse gives a null document, which is neither object nor array, so it comes
// back as std::nullopt, the same value as no answer.
std::optional<QJsonValue> json(const char* text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  if (doc.isObject()) return QJsonValue(doc.object());
  if (doc.isArray()) return QJsonValue(doc.array());
  return std::nullopt;
}

}  // namespace

class TstProductPermissions : public QObject {
  Q_OBJECT

 private slots:
  // The session lives in a singleton, so without this the member of one data row would still be
  // signed in for the next.
  void cleanup() { AuthRepository::instance().clearSession(); }

  void offerChecks_data() {
    QTest::addColumn<std::optional<QStringList>>("entries");
    // create, import, create variant, update variant, delete variant
    QTest::addColumn<QList<bool>>("expected");
    const QList<bool> all{true, true, true, true, true};
    QTest::newRow("nobody signed in") << std::optional<QStringList>() << all;
    QTest::newRow("empty list") << std::optional<QStringList>(QStringList{}) << all;
    // The member has an entry, but under a key none of the five checks looks for, which counts as
    // absent and so allows.
    QTest::newRow("no listed key named") << std::optional<QStringList>(QStringList{"orders.write=deny"}) << all;
    // Deleting stays allowed because its check does not look at products.write; for it, no key is
    // present.
    QTest::newRow("write denied") << std::optional<QStringList>(QStringList{"products.write=deny"})
                                  << QList<bool>{false, false, false, false, true};
    // This row and the next pin down that products.import has no say: import follows
    // products.write both when the two disagree this way and when they disagree the other way.
    QTest::newRow("write allowed, import denied")
        << std::optional<QStringList>(QStringList{"products.write=allow", "products.import=deny"})
        << QList<bool>{true, true, true, true, true};
    QTest::newRow("write denied, import allowed")
        << std::optional<QStringList>(QStringList{"products.write=deny", "products.import=allow"})
        << QList<bool>{false, false, false, false, true};
    QTest::newRow("write allowed, delete denied")
        << std::optional<QStringList>(QStringList{"products.write=allow", "products.delete=deny"})
        << QList<bool>{true, true, true, true, false};
    // The effect is compared case-sensitively, so "DENY" is not a denial.
    QTest::newRow("deny in capitals allows") << std::optional<QStringList>(QStringList{"products.write=DENY"}) << all;
    // An unmatched check would allow, so five refusals mean that each check matches at least one
    // of these two entries.
    QTest::newRow("wildcard keys are plain keys")
        << std::optional<QStringList>(QStringList{"products.*=deny", "catalog.*=deny"})
        << QList<bool>{false, false, false, false, false};
    // catalog.manage counts for creating and importing products, where its allow outweighs the
    // denied products.write. It does not count for creating or updating variants, which therefore
    // stay refused.
    QTest::newRow("one allowed entry suffices")
        << std::optional<QStringList>(QStringList{"products.write=deny", "catalog.manage=allow"})
        << QList<bool>{true, true, false, false, true};
  }
  void offerChecks() {
    QFETCH(std::optional<QStringList>, entries);
    QFETCH(QList<bool>, expected);
    // The session has to be in place before the list below is built, since the checks take no
    // argument and read the signed-in member.
    holdPermissions(entries);
    const QList<bool> got{ProductPermissions::canCreateProduct(), ProductPermissions::canImportProducts(),
                          ProductPermissions::canCreateVariant(), ProductPermissions::canUpdateVariant(),
                          ProductPermissions::canDeleteVariant()};
    QCOMPARE(got, expected);
  }

  // The first two rows use the same states as the offer checks and expect the opposite: here a
  // missing session or key refuses.
  void deviceBackupsNeedAnExplicitGrant_data() {
    QTest::addColumn<std::optional<QStringList>>("entries");
    QTest::addColumn<bool>("manage");
    QTest::addColumn<bool>("read");
    QTest::newRow("nobody signed in") << std::optional<QStringList>() << false << false;
    QTest::newRow("empty list") << std::optional<QStringList>(QStringList{}) << false << false;
    QTest::newRow("keys absent") << std::optional<QStringList>(QStringList{"products.write=allow"}) << false << false;
    // The two keys are judged separately: a denied manage does not take read away, and an allowed
    // read does not grant manage.
    QTest::newRow("manage denied, read allowed")
        << std::optional<QStringList>(QStringList{"settings.device.manage=deny", "settings.device.read=allow"}) << false
        << true;
    QTest::newRow("both allowed") << std::optional<QStringList>(
                                         QStringList{"settings.device.manage=allow", "settings.device.read=allow"})
                                  << true << true;
  }
  void deviceBackupsNeedAnExplicitGrant() {
    QFETCH(std::optional<QStringList>, entries);
    QFETCH(bool, manage);
    QFETCH(bool, read);
    holdPermissions(entries);
    QCOMPARE(canManageDeviceBackups(), manage);
    QCOMPARE(canReadDeviceBackups(), read);
  }

  // The message is looked up in order: error.message, then the top-level message, then the
  // caller's fallback. The message reader runs on every row, so even the success row expects
  // "fallback".
  void answerReaders_data() {
    QTest::addColumn<QByteArray>("answer");  // empty: no answer at all
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << QByteArray(R"({"success":true,"data":{}})") << true << "fallback";
    // Only a JSON boolean counts as success; the string "true" does not.
    QTest::newRow("success as text") << QByteArray(R"({"success":"true"})") << false << "fallback";
    QTest::newRow("no answer") << QByteArray() << false << "fallback";
    QTest::newRow("error message") << QByteArray(R"({"success":false,"error":{"message":"Forbidden"}})") << false
                                   << "Forbidden";
    QTest::newRow("no message") << QByteArray(R"({"success":false})") << false << "fallback";
    // An error that is not an object has no message inside, so the lookup moves on to the top
    // level.
    QTest::newRow("error is text") << QByteArray(R"({"error":"x","message":"top"})") << false << "top";
    QTest::newRow("empty message kept") << QByteArray(R"({"error":{"message":""},"message":"top"})") << false << "";
    QTest::newRow("null message falls through")
        << QByteArray(R"({"error":{"message":null},"message":"top"})") << false << "top";
    // A list is an answer that is present but has no keys, so it must read as a failure without a
    // message.
    QTest::newRow("list") << QByteArray(R"([1,2])") << false << "fallback";
  }
  void answerReaders() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QFETCH(QString, message);
    // An empty byte array stands for a missing answer and skips parsing; both branches end up as
    // std::optional<QJsonValue>.
    const auto value = answer.isEmpty() ? std::nullopt : json(answer.constData());
    QCOMPARE(ProductPermissions::isSuccessResponse(value), success);
    QCOMPARE(ProductPermissions::extractErrorMessage(value, "fallback"), message);
  }
};

NORVALE_TEST(TstProductPermissions)
#include "tst_product_permissions.moc"
