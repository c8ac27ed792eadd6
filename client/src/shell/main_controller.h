#pragma once
// The process-wide controller of the shop's type and currency, read once from the
// configuration snapshot when it is registered; a later refresh of the snapshot does not change
// them.

#include <QObject>
#include <QString>

namespace norvale {

class MainController : public QObject {
  Q_OBJECT

 public:
  // Registers the one controller and runs its start step (loadSettings); a second call is
  // ignored.
  static MainController& registerInstance();
  static MainController& instance();

  const QString& shopType() const { return shopType_; }
  const QString& currency() const { return currency_; }

  // shopType from "shop_type" (default "grocery"), currency from "branch_currency" (default
  // "AED").
  void loadSettings();

 signals:
  void changed();

 private:
  explicit MainController(QObject* parent);

  QString shopType_ = QStringLiteral("cafteria");
  QString currency_ = QStringLiteral("AED");
};

}  // namespace norvale
