#pragma once
// The form with which a manager creates one product with one price: the product goes to the
// server in one request with a single variant "Default" carrying the prices and the measure
// unit. Opened in a side sheet by addProduct (catalogue_forms.h).

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QWidget>

#include "catalogue/catalogue_forms.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace norvale {

class FormField;
class SubmitButton;

class AddProduct : public QWidget {
  Q_OBJECT

 public:
  AddProduct(const QList<POSCategory>& categories, ProductSaved afterSave,
             const std::optional<QString>& selectedCategoryId, QWidget* parent = nullptr);

  // Checks the fields (each failing one shows its message) and, when they pass, the product and
  // the body the form would send.
  struct Built {
    POSProduct product;
    QJsonObject body;
  };
  std::optional<Built> validateAndBuild();
  QCoro::Task<void> save();
  bool isSaving() const { return saving_; }

  QLineEdit* nameField() const { return name_; }
  QLineEdit* sellingPriceField() const { return sellingPrice_; }
  QLineEdit* costPriceField() const { return costPrice_; }
  QComboBox* unitField() const { return unit_; }
  QLineEdit* stockField() const { return stock_; }
  QComboBox* inventoryModeField() const { return inventoryMode_; }
  QLineEdit* barcodeField() const { return barcode_; }
  QComboBox* categoryField() const { return category_; }
  QComboBox* taxTypeField() const { return taxType_; }
  QLineEdit* taxRateField() const { return taxRate_; }
  QLineEdit* imageUrlField() const { return imageUrl_; }
  SubmitButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The message under a field ("" when none), by its label.
  QString errorOf(const QString& label) const;
  // What shows under a field (its message, else its note), by its label.
  QString noteOf(const QString& label) const;

 private:
  FormField* field(const QString& label, QWidget* editor);

  ProductSaved afterSave_;
  bool saving_ = false;
  QList<FormField*> fields_;
  QLineEdit* name_;
  QLineEdit* sellingPrice_;
  QLineEdit* costPrice_;
  QComboBox* unit_;
  QLineEdit* stock_;
  QComboBox* inventoryMode_;
  QLineEdit* barcode_;
  QComboBox* category_;
  QComboBox* taxType_;
  QLineEdit* taxRate_;
  QLineEdit* imageUrl_;
  SubmitButton* saveButton_;
  QPushButton* cancel_;
};

}  // namespace norvale
