/*
 * Builds the category dialog and carries its save and delete requests through. A form that holds a
 * category edits it and one without adds a new one; that test steers the titles, the bin, the
 * request and the messages. Saving goes from validateAndBuild() to the server call, the caller's
 * callback and then the closing of the route, while deleting asks for confirmation first. Both
 * save() and remove() return at once while busy_ is set. The printer choice keeps its own list up
 * to date and hands over just the chosen name.
 */
#include "catalogue/category_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/controls/forms.h"
#include "catalogue/product_permissions.h"
#include "core/api/pos_catalogue.h"
#include "printing/print_configs.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// Only a label: printer() recognises this entry by its invalid item data, not by the text, so a
// printer of the same name would still count as one.
const QString kNoPrinter = QStringLiteral("No kitchen printer");

// Gives the forms of "no printer" one value: null, "" and "   " all become none, while " Grill "
// becomes "Grill".
std::optional<QString> trimmedPrinter(const std::optional<QString>& printer) {
  if (!printer) return std::nullopt;
  const QString name = printer->trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

// The bin beside an edited category's heading, which deletes it (named "deleteCategory").
QToolButton* deleteCategoryButton() {
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("deleteCategory"));
  button->setIcon(iconOf(Icon::Delete, theme::danger, 24));
  button->setIconSize(QSize(24, 24));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(QStringLiteral("Delete Category"));
  return button;
}

}  // namespace

void showAddCategory(CategorySaved afterSave) { (new CategoryForm(std::nullopt, std::move(afterSave), {}))->open(); }

void showEditCategory(const POSCategory& category, CategorySaved afterSave, CategoryDeleted afterDelete) {
  (new CategoryForm(category, std::move(afterSave), std::move(afterDelete)))->open();
}

// --- KitchenPrinterChoice ---

KitchenPrinterChoice::KitchenPrinterChoice(const std::optional<QString>& current, QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("kitchenPrinter"));
  setMinimumHeight(40);
  setCursor(Qt::PointingHandCursor);
  const auto name = trimmedPrinter(current);
  addItem(kNoPrinter, QVariant());
  for (const QString& printer : choicesFor(name)) addItem(printer, printer);
  // The name is always found, since choicesFor() adds it even when that printer is no longer
  // enabled. Without a name, entry 0 is selected.
  setCurrentIndex(name ? findData(*name) : 0);
  // Printers saved, changed or removed while the form is open show at once.
  connect(&SavedPrinters::notifier(), &SavedPrinters::changed, this, &KitchenPrinterChoice::rebuild);
}

QStringList KitchenPrinterChoice::choicesFor(const std::optional<QString>& current) {
  QStringList names = PrintConfigs::enabledPrinterNames();
  // The current choice joins before sorting, so opening the form doesn't drop a printer that was
  // since removed. Sorting must precede std::unique, which removes only neighbouring duplicates:
  // enabled "Grill" and "Bar" with current "Grill" give Bar, Grill, Grill and then Bar, Grill.
  if (current && !current->isEmpty()) names.append(*current);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<QString> KitchenPrinterChoice::printer() const {
  const QVariant value = currentData();
  if (!value.isValid()) return std::nullopt;
  return trimmedPrinter(value.toString());
}

void KitchenPrinterChoice::rebuild() {
  // Has to be read before clear(), which empties the selection.
  const auto current = printer();
  // Keeps clear() and the refill from sending index changes for a choice that ends where it began.
  const QSignalBlocker block(this);
  clear();
  addItem(kNoPrinter, QVariant());
  for (const QString& name : choicesFor(current)) addItem(name, name);
  setCurrentIndex(current ? findData(*current) : 0);
}

void KitchenPrinterChoice::showPopup() {
  rebuild();
  QComboBox::showPopup();
}

// --- CategoryForm ---

CategoryForm::CategoryForm(std::optional<POSCategory> category, CategorySaved afterSave, CategoryDeleted afterDelete,
                           QWidget* parent)
    : DialogFrame({.title = category ? QStringLiteral("Edit Category") : QStringLiteral("Add Category"),
                   .titleAside = category ? deleteCategoryButton() : nullptr,
                   .foot = DialogFoot{.primary = FootButton{.label = category ? QStringLiteral("Save Changes")
                                                                              : QStringLiteral("Add Category"),
                                                            .kind = ButtonKind::Submit,
                                                            .look = {.size = ButtonSize::Regular}},
                                      .layout = FootLayout::Even},
                   .width = 400,
                   .spacing = 14,
                   .footGap = 14 + 4 + 14,
                   .name = QStringLiteral("categoryForm")},
                  parent),
      category_(std::move(category)),
      afterSave_(std::move(afterSave)),
      afterDelete_(std::move(afterDelete)) {
  QVBoxLayout* column = this->column();
  // The bin is made in the arguments to DialogFrame, before delete_ exists, so it is looked up by
  // object name afterwards. It is null when adding, which setBusy() allows for.
  delete_ = findChild<QToolButton*>(QStringLiteral("deleteCategory"));
  if (delete_) connect(delete_, &QToolButton::clicked, this, [this] { remove(); });

  name_ = textInput(QStringLiteral("Beverages"));
  name_->setText(isEditing() ? category_->name : QString());
  nameRow_ = new FormField(QStringLiteral("Category Name"), name_);
  column->addWidget(nameRow_);

  imageUrl_ = textInput(QStringLiteral("https://example.com/images/category.jpg"));
  imageUrl_->setText(isEditing() ? category_->imageUrl.value_or(QString()) : QString());
  column->addWidget(new FormField(QStringLiteral("Image URL (Optional)"), imageUrl_));

  printer_ = new KitchenPrinterChoice(isEditing() ? category_->printer : std::nullopt);
  auto* printerRow = new FormField(QStringLiteral("Kitchen Printer"), printer_);
  printerRow->setHelp(QStringLiteral("Optional. Assigned printer receives kitchen slips for this category."));
  column->addWidget(printerRow);

  // The foot was asked for ButtonKind::Submit. The connection below and setBusy() use the result
  // without a null check, so change the kind and this cast together.
  saveButton_ = qobject_cast<SubmitButton*>(footPrimary());
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
}

QString CategoryForm::nameError() const { return nameRow_->error(); }

void CategoryForm::setBusy(bool busy) {
  busy_ = busy;
  saveButton_->setLoading(busy);
  if (delete_) delete_->setEnabled(!busy);
}

std::optional<POSCategory> CategoryForm::validateAndBuild() {
  nameRow_->setError(QString());
  if (name_->text().isEmpty()) {
    nameRow_->setError(QStringLiteral("Please enter a name"));
    return std::nullopt;
  }
  const QString picture = imageUrl_->text().trimmed();
  const auto printer = printer_->printer();
  if (!isEditing()) {
    POSCategory added = POSCategory::make(name_->text());
    added.imageUrl = picture;
    added.printer = printer;
    return added;
  }
  // The last argument is true exactly when no printer is chosen, so the removal of a stored
  // printer is stated beside the null value.
  return category_->copyWith(name_->text(), picture, printer, !printer.has_value());
}

QCoro::Task<void> CategoryForm::save() {
  if (busy_) co_return;
  auto record = validateAndBuild();
  if (!record) co_return;
  // The dialog can be destroyed while the request runs. The pointer then turns null, and the code
  // after co_await must not touch a member.
  QPointer<CategoryForm> self(this);
  setBusy(true);
  PosAnswer answer;
  if (isEditing()) {
    // The update keeps a stored printer when "printer" is null: an empty name clears it.
    POSCategory sent = *record;
    if (!sent.printer) sent.printer = QString();
    answer = co_await PosCategories::updateCategory(sent);
  } else {
    const POSCategory sent = *record;
    answer = co_await PosCategories::addCategoryAnswer(sent);
  }
  if (!self) co_return;
  setBusy(false);
  if (!ProductPermissions::isSuccessResponse(answer)) {
    showFailure(ProductPermissions::extractErrorMessage(answer, isEditing()
                                                                     ? QStringLiteral("Unable to update category.")
                                                                     : QStringLiteral("Unable to add category.")));
    co_return;
  }
  // The caller gets `record`, where no printer is null, and not the sent copy with its empty name.
  // This happens only after a success and while the form is still open.
  if (afterSave_) afterSave_(*record);
  // Read before the route closes, as the form may be gone afterwards.
  const bool editing = isEditing();
  Navigator::instance().closeRouteOf(this);
  snack(editing ? QStringLiteral("Category Updated") : QStringLiteral("Category Added"));
}

QCoro::Task<void> CategoryForm::remove() {
  if (busy_ || !isEditing()) co_return;
  QPointer<CategoryForm> self(this);
  const bool confirmed = co_await confirm(QStringLiteral("Delete Category"),
                                          QStringLiteral("Are you sure you want to delete this category? Products in "
                                                         "this category will be unassigned."),
                                          QStringLiteral("Delete"), Tone::Danger);
  // Busy starts only after the confirmation, so a refusal leaves the form usable as it was.
  if (!self || !confirmed) co_return;
  setBusy(true);
  const QString id = category_->id.value_or(QString());
  const PosAnswer answer = co_await PosCategories::deleteCategory(id);
  if (!self) co_return;
  setBusy(false);
  if (!ProductPermissions::isSuccessResponse(answer)) {
    showFailure(ProductPermissions::extractErrorMessage(answer, QStringLiteral("Unable to delete category.")));
    co_return;
  }
  // Copied to a local because closing the route may destroy the form together with its member.
  // Here the callback runs after closing, the reverse of save().
  const CategoryDeleted afterDelete = afterDelete_;
  Navigator::instance().closeRouteOf(this);
  if (afterDelete) afterDelete();
}

}  // namespace norvale
