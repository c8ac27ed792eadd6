#pragma once
// The "Variants" tab of the product editor: the product's sale variants (sizes, units or price
// points with their own prices), with adding, editing and deleting as the staff member's
// variant permissions allow. After each change the product is read back from the server and
// handed to the editor.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "catalogue/catalogue_forms.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class FormField;
class SubmitButton;

class VariantsTab : public QWidget {
  Q_OBJECT

 public:
  VariantsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent = nullptr);

  // Takes the editor's newest record; the list is drawn again when its variants differ.
  void setProduct(const POSProduct& product);
  const QList<POSProductVariant>& variants() const { return variants_; }

  // Reads the product again and hands it to the editor; nothing when the read fails.
  QCoro::Task<void> handleRefresh();
  void showVariantDialog(const std::optional<POSProductVariant>& variant = std::nullopt);
  QCoro::Task<void> deleteVariant(POSProductVariant variant);

  QPushButton* addButton() const { return add_; }
  // The cards' buttons, in list order (null where a card has none).
  QList<QPushButton*> editButtons() const { return editButtons_; }
  QList<QPushButton*> deleteButtons() const { return deleteButtons_; }
  QString defaultVariantText() const;
  QString totalText() const;

 private:
  void render();

  QString productId_;
  ProductSaved onUpdated_;
  QList<POSProductVariant> variants_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  QPushButton* add_ = nullptr;
  QList<QPushButton*> editButtons_;
  QList<QPushButton*> deleteButtons_;
};

class VariantDialog : public QWidget {
  Q_OBJECT

 public:
  VariantDialog(QString productId, std::optional<POSProductVariant> variant, std::function<void()> afterSave,
                QWidget* parent = nullptr);

  // The body of the save after the checks; none when a check fails.
  std::optional<QJsonObject> validateAndBuild();
  QCoro::Task<void> save();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* priceField() const { return price_; }
  QLineEdit* costPriceField() const { return cost_; }
  QComboBox* unitField() const { return unit_; }
  QCheckBox* defaultField() const { return default_; }
  SubmitButton* saveButton() const { return save_; }
  QString nameError() const;
  QString priceError() const;

 private:
  bool allowed() const;

  QString productId_;
  std::optional<POSProductVariant> variant_;
  std::function<void()> afterSave_;
  bool saving_ = false;
  FormField* nameRow_;
  FormField* priceRow_;
  FormField* costRow_;
  QLineEdit* name_;
  QLineEdit* price_;
  QLineEdit* cost_;
  QComboBox* unit_;
  QCheckBox* default_;
  SubmitButton* save_;
};

}  // namespace norvale
