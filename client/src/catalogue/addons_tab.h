#pragma once
// The "Addons" tab of the product editor: the product's add-ons (optional extras a cashier
// attaches in billing, each with its own price), with adding, editing and deleting. The server
// decides who may change them; its refusals are shown. After each change the product is read back
// and handed to the editor.

#include "catalogue/product_part_tab.h"

namespace norvale {

class AddonsTab : public ProductPartTab {
  Q_OBJECT

 public:
  AddonsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent = nullptr);

  void setProduct(const POSProduct& product);
  const QList<POSProductAddon>& addons() const { return addons_; }

  void showAddonDialog(const std::optional<POSProductAddon>& addon = std::nullopt);
  QCoro::Task<void> deleteAddon(POSProductAddon addon);

  // The price line of each card, in list order ("Free" or the amount).
  QStringList priceTexts() const;

 private:
  void render();

  QList<POSProductAddon> addons_;
  QStringList priceTexts_;
};

class AddonDialog : public ProductPartDialog {
  Q_OBJECT

 public:
  AddonDialog(QString productId, std::optional<POSProductAddon> addon, std::function<void()> afterSave,
              QWidget* parent = nullptr);

  std::optional<QJsonObject> validateAndBuild();
  QCoro::Task<void> save() override;

 private:
  std::optional<POSProductAddon> addon_;
};

}  // namespace norvale
