// The full-page editor of one purchase order: vendor, lines, tax rate, notes and a running summary.
#pragma once
// The lines are catalogue products or free-text items. It creates purchases (pending, or received
// at once) and saves changes to existing ones; a save the server refuses keeps the page open
// with the server's message.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "backoffice/purchase_records.h"
#include "core/records/catalogue_records.h"
#include "backoffice/add_purchase_item_dialog.h"
#include "backoffice/purchase_entry.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class Currency;
class Route;
class SubmitButton;

class AddEditPurchase : public QWidget {
  Q_OBJECT

 public:
  explicit AddEditPurchase(std::optional<Purchase> purchase, QWidget* parent = nullptr);

  // Opens the editor as a page over the window; it closes with true after a save.
  static Route* open(std::optional<Purchase> purchase);

  void addItem(const QString& productId, const QString& productName, double quantity, qint64 unitPrice,
               const std::optional<POSProductVariant>& variant = std::nullopt);
  void removeItem(int index);
  void setVendor(const std::optional<Vendor>& vendor);
  QCoro::Task<void> savePurchase(bool markAsReceived = false);
  QCoro::Task<void> chooseVendor();
  QCoro::Task<void> openAddItem();

  const std::optional<Vendor>& vendor() const { return vendor_; }
  const QList<PurchaseItem>& items() const { return items_; }
  double taxRate() const { return taxRate_; }
  PurchaseTotals totals() const;
  QLineEdit* taxRateField() const {
    ensureBuilt();
    return taxField_;
  }
  QPlainTextEdit* notesField() const {
    ensureBuilt();
    return notes_;
  }
  // The summary as shown: subtotal, the tax row's title, tax and total.
  QStringList shownSummary() const;
  bool isSaving() const { return saving_; }
  // Whether every section of the page is built; they come one per turn after it is made.
  bool isBuilt() const { return built_ == kSections; }
  // Builds the sections not built yet, at once.
  void ensureBuilt() const;

 signals:
  void vendorsLoaded();
  // Once, when the last section is built.
  void built();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> loadVendors();
  void showVendor();
  void showItems();
  void showSummary();
  void setSaving(bool saving);
  void addSection(QWidget* section);
  void buildVendorSection();
  void buildItemsSection();
  void buildMoreSection();
  void buildSummary();
  void buildNextSection();
  void buildLater();

  std::optional<Purchase> purchase_;
  std::optional<Vendor> vendor_;
  QList<PurchaseItem> items_;
  double taxRate_ = 0;
  bool saving_ = false;
  bool vendorsLoadedOnce_ = false;
  static constexpr int kSections = 4;
  int built_ = 0;

  QVBoxLayout* mainColumn_ = nullptr;
  QFrame* summary_ = nullptr;
  QLabel* vendorName_ = nullptr;
  QLabel* vendorPhone_ = nullptr;
  QStackedWidget* itemsBody_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLineEdit* taxField_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  Currency* subtotal_ = nullptr;
  QLabel* taxTitle_ = nullptr;
  Currency* tax_ = nullptr;
  Currency* total_ = nullptr;
  QList<QPushButton*> saveButtons_;
};

}  // namespace norvale
