#pragma once
// The "Addons" tab of the product editor: the product's add-ons (optional extras a cashier
// attaches in billing, each with its own price), with adding, editing and deleting. The server
// decides who may change them; its refusals are shown. After each change the product is read back
// and handed to the editor.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "catalogue/catalogue_forms.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class FormField;
class SubmitButton;

class AddonsTab : public QWidget {
  Q_OBJECT

 public:
  AddonsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent = nullptr);

  void setProduct(const POSProduct& product);
  const QList<POSProductAddon>& addons() const { return addons_; }

  QCoro::Task<void> handleRefresh();
  void showAddonDialog(const std::optional<POSProductAddon>& addon = std::nullopt);
  QCoro::Task<void> deleteAddon(POSProductAddon addon);

  QPushButton* addButton() const { return add_; }
  QList<QPushButton*> editButtons() const { return editButtons_; }
  QList<QPushButton*> deleteButtons() const { return deleteButtons_; }
  // The price line of each card, in list order ("Free" or the amount).
  QStringList priceTexts() const;

 private:
  void render();

  QString productId_;
  ProductSaved onUpdated_;
  QList<POSProductAddon> addons_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  QPushButton* add_ = nullptr;
  QList<QPushButton*> editButtons_;
  QList<QPushButton*> deleteButtons_;
  QStringList priceTexts_;
};

class AddonDialog : public QWidget {
  Q_OBJECT

 public:
  AddonDialog(QString productId, std::optional<POSProductAddon> addon, std::function<void()> afterSave,
              QWidget* parent = nullptr);

  std::optional<QJsonObject> validateAndBuild();
  QCoro::Task<void> save();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* priceField() const { return price_; }
  SubmitButton* saveButton() const { return save_; }
  QString nameError() const;
  QString priceError() const;

 private:
  QString productId_;
  std::optional<POSProductAddon> addon_;
  std::function<void()> afterSave_;
  bool saving_ = false;
  FormField* nameRow_;
  FormField* priceRow_;
  QLineEdit* name_;
  QLineEdit* price_;
  SubmitButton* save_;
};

}  // namespace norvale
