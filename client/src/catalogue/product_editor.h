#pragma once
// The product editor: a side sheet with three tabs over one product record — "Basic Info"
// (name, category, tax, stock, barcode, picture; save and delete of the product), "Variants"
// and "Addons". Every change goes to the server at once; the editor keeps the newest record
// and hands it to all three tabs and to the products screen. Opened by editProduct
// (catalogue_forms.h).

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "catalogue/catalogue_forms.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace norvale {

class AddonsTab;
class FormField;
class SubmitButton;
class VariantsTab;

class BasicInfoTab : public QWidget {
  Q_OBJECT

 public:
  BasicInfoTab(const QList<POSCategory>& categories, const POSProduct& product, ProductSaved onUpdated,
               ProductDeleted onDelete, QWidget* parent = nullptr);

  // The editor's newest record: the next save starts from it (the fields keep what is typed).
  void setProduct(const POSProduct& product) { product_ = product; }
  const POSProduct& product() const { return product_; }

  // The edited record and the body of its update, after the checks (each failing field shows
  // its message); none when a check fails.
  struct Built {
    POSProduct product;
    QJsonObject body;
  };
  std::optional<Built> validateAndBuild();
  QCoro::Task<void> handleSave();
  QCoro::Task<void> handleDelete();

  QLineEdit* nameField() const { return name_; }
  QComboBox* inventoryModeField() const { return inventoryMode_; }
  QLineEdit* stockField() const { return stock_; }
  QLineEdit* barcodeField() const { return barcode_; }
  QComboBox* categoryField() const { return category_; }
  QComboBox* taxTypeField() const { return taxType_; }
  QLineEdit* taxRateField() const { return taxRate_; }
  QLineEdit* imageUrlField() const { return imageUrl_; }
  SubmitButton* saveButton() const { return save_; }
  QPushButton* deleteButton() const { return delete_; }
  QString nameError() const;
  QString stockError() const;
  // What shows under the stock field and under the inventory mode field.
  QString stockNote() const;
  QString trackingNote() const;

 private:
  void setBusy(bool busy);

  POSProduct product_;
  ProductSaved onUpdated_;
  ProductDeleted onDelete_;
  QString stockAtStart_;  // the stock text the field started from (or last saved)
  bool busy_ = false;
  FormField* nameRow_;
  FormField* stockRow_;
  FormField* modeRow_;
  QWidget* taxRateRow_;
  QLineEdit* name_;
  QComboBox* inventoryMode_;
  QLineEdit* stock_;
  QLineEdit* barcode_;
  QComboBox* category_;
  QComboBox* taxType_;
  QLineEdit* taxRate_;
  QLineEdit* imageUrl_;
  SubmitButton* save_;
  QPushButton* delete_;
};

class EditProduct : public QWidget {
  Q_OBJECT

 public:
  EditProduct(const QList<POSCategory>& categories, ProductSaved onUpdate, ProductDeleted onDelete,
              const POSProduct& product, QWidget* parent = nullptr);

  // Makes `product` the current record of all three tabs and tells the opener.
  void refreshProduct(const POSProduct& product);
  const POSProduct& product() const { return product_; }

  int selectedTab() const;
  void selectTab(int index);
  BasicInfoTab* basicInfo() const { return basic_; }
  VariantsTab* variants() const { return variants_; }
  AddonsTab* addons() const { return addons_; }

 private:
  POSProduct product_;
  ProductSaved onUpdate_;
  QButtonGroup* tabs_;
  QStackedWidget* pages_;
  BasicInfoTab* basic_;
  VariantsTab* variants_;
  AddonsTab* addons_;
};

}  // namespace norvale
