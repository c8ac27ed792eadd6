// The purchase editor's add-item dialog: a catalogue product or a free-text item, quantity, price.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "core/records/catalogue_records.h"
#include "shell/controls/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace norvale {

// A line chosen in the add-item dialog.
struct AddedPurchaseItem {
  std::optional<POSProduct> product;  // none for a free-text item
  // The variant the goods go to, for a product sold in several; none stocks its default one.
  std::optional<POSProductVariant> variant;
  QString itemName;                   // the trimmed name of a free-text item
  double quantity = 0;
  qint64 unitPrice = 0;
};

// The add-item dialog: a catalogue product or a free-text item, a quantity and a unit price.
class AddPurchaseItemDialog : public DialogFrame {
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
