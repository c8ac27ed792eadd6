#pragma once
// The "Variants" tab of the product editor: the product's sale variants (sizes, units or price
// points with their own prices), with adding, editing and deleting as the staff member's
// variant permissions allow. After each change the product is read back from the server and
// handed to the editor.

#include "catalogue/product_part_tab.h"

class QCheckBox;
class QComboBox;

namespace norvale {

class VariantsTab : public ProductPartTab {
  Q_OBJECT

 public:
  VariantsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent = nullptr);

  // Takes the editor's newest record; the list is drawn again when its variants differ.
  void setProduct(const POSProduct& product);
  const QList<POSProductVariant>& variants() const { return variants_; }

  void showVariantDialog(const std::optional<POSProductVariant>& variant = std::nullopt);
  QCoro::Task<void> deleteVariant(POSProductVariant variant);

  QString defaultVariantText() const;
  QString totalText() const;

 private:
  void render();

  QList<POSProductVariant> variants_;
};

class VariantDialog : public ProductPartDialog {
  Q_OBJECT

 public:
  VariantDialog(QString productId, std::optional<POSProductVariant> variant, std::function<void()> afterSave,
                QWidget* parent = nullptr);

  // The body of the save after the checks; none when a check fails.
  std::optional<QJsonObject> validateAndBuild();
  QCoro::Task<void> save() override;

  QLineEdit* costPriceField() const { return cost_; }
  QComboBox* unitField() const { return unit_; }
  QCheckBox* defaultField() const { return default_; }

 private:
  bool allowed() const;

  std::optional<POSProductVariant> variant_;
  FormField* costRow_;
  QLineEdit* cost_;
  QComboBox* unit_;
  QCheckBox* default_;
};

}  // namespace norvale
