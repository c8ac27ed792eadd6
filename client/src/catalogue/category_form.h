#pragma once
// Adds a category, or changes or deletes one: its name, an optional picture address and an
// optional kitchen printer (one of the device's saved printers, whose kitchen tickets then
// carry this category's lines). Opened in a dialog by showAddCategory / showEditCategory
// (catalogue_forms.h).

#include <qcoro/qcorotask.h>

#include <QComboBox>
#include <QWidget>

#include "catalogue/catalogue_forms.h"
#include "shell/controls/dialogs.h"

class QLineEdit;
class QToolButton;

namespace norvale {

class FormField;
class SubmitButton;

// The kitchen printer choice: "No kitchen printer" first, then the enabled saved printers and
// the current choice, without duplicates, by character code. Built again whenever the saved
// printer list is written and whenever its list is opened, so it follows the device's printers.
class KitchenPrinterChoice : public QComboBox {
  Q_OBJECT

 public:
  explicit KitchenPrinterChoice(const std::optional<QString>& current, QWidget* parent = nullptr);

  // The names offered after "No kitchen printer".
  static QStringList choicesFor(const std::optional<QString>& current);
  // The chosen printer, trimmed; none for "No kitchen printer" or a blank name.
  std::optional<QString> printer() const;
  void rebuild();

  void showPopup() override;
};

class CategoryForm : public DialogFrame {
  Q_OBJECT

 public:
  CategoryForm(std::optional<POSCategory> category, CategorySaved afterSave, CategoryDeleted afterDelete,
               QWidget* parent = nullptr);

  bool isEditing() const { return category_.has_value(); }
  // The record the form would send, after the check of the name (none when it fails).
  std::optional<POSCategory> validateAndBuild();
  QCoro::Task<void> save();
  QCoro::Task<void> remove();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* imageUrlField() const { return imageUrl_; }
  KitchenPrinterChoice* printerField() const { return printer_; }
  SubmitButton* saveButton() const { return saveButton_; }
  QToolButton* deleteButton() const { return delete_; }
  QString nameError() const;

 private:
  void setBusy(bool busy);

  std::optional<POSCategory> category_;
  CategorySaved afterSave_;
  CategoryDeleted afterDelete_;
  bool busy_ = false;
  FormField* nameRow_;
  QLineEdit* name_;
  QLineEdit* imageUrl_;
  KitchenPrinterChoice* printer_;
  SubmitButton* saveButton_;
  QToolButton* delete_ = nullptr;
};

}  // namespace norvale
