#pragma once
// The full-page editor of one purchase order: the vendor, the lines (catalogue products or
// free-text items), a tax rate for the whole purchase and notes, with a running summary. It
// creates purchases (pending, or received at once) and saves changes to existing ones; a save the
// server refuses keeps the page open with the server's message.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "backoffice/purchase_records.h"
#include "core/records/catalogue_records.h"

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

// A line chosen in the add-item dialog.
struct AddedPurchaseItem {
  std::optional<POSProduct> product;  // none for a free-text item
  // The variant the goods go to, for a product sold in several; none stocks its default one.
  std::optional<POSProductVariant> variant;
  QString itemName;                   // the trimmed name of a free-text item
  double quantity = 0;
  qint64 unitPrice = 0;
};

// The cost of a product's default variant (the first marked default, else the first); 0 when it
// has none.
qint64 defaultVariantCost(const POSProduct& product);
// The variants a purchase can stock: the product's active ones that have an id.
QList<POSProductVariant> stockableVariants(const POSProduct& product);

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

// The add-item dialog: a catalogue product or a free-text item, a quantity and a unit price.
class AddPurchaseItemDialog : public QWidget {
  Q_OBJECT

 public:
  explicit AddPurchaseItemDialog(QWidget* parent = nullptr);

  // The chosen line, kept when the dialog closes with true.
  const std::optional<AddedPurchaseItem>& result() const { return result_; }
  bool productsLoaded() const { return loaded_; }
  const QList<POSProduct>& products() const { return products_; }

  void setCustom(bool custom);
  void setProduct(const POSProduct& product);
  // Chooses the variant with this id among the chosen product's; false when it has none such.
  bool setVariant(const QString& variantId);
  QCoro::Task<void> chooseProduct();
  // Checks the input; closes with the line, or shows the first failure in red.
  void submit();

  QCheckBox* customSwitch() const { return custom_; }
  QLineEdit* itemNameField() const { return itemName_; }
  QLineEdit* quantityField() const { return quantity_; }
  QLineEdit* unitPriceField() const { return unitPrice_; }
  // The variant choice; shown only for a product with several variants.
  QComboBox* variantBox() const { return variant_; }

 signals:
  void productsReady();

 private:
  QCoro::Task<void> loadProducts();

  QList<POSProduct> products_;
  std::optional<POSProduct> product_;
  std::optional<AddedPurchaseItem> result_;
  bool loaded_ = false;
  QCheckBox* custom_;
  QStackedWidget* productBox_;
  QLabel* productName_;
  QWidget* productArea_;
  QWidget* nameArea_;
  QWidget* variantArea_;
  QComboBox* variant_;
  QLineEdit* itemName_;
  QLineEdit* quantity_;
  QLineEdit* unitPrice_;
};

}  // namespace norvale
