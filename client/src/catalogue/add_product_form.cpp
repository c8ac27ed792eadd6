/*
 * Builds a product form in code, checks what was typed and sends the result to the server as one
 * request. addProduct() opens the form in a side sheet; the constructor makes the editors and
 * wraps each through field(), which records the wrappers in fields_. Validation and the lookups by
 * label both search that list. A press on the save button runs save(), which calls
 * validateAndBuild() and stops there if a field was refused. After a successful answer the
 * callback gets the product, and the sheet closes.
 */
#include "catalogue/add_product_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/controls/forms.h"
#include "catalogue/product_fields.h"
#include "catalogue/product_permissions.h"
#include "core/api/pos_catalogue.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace pf = product_fields;

namespace {

// Gives the fields equal shares of the width and aligns them at the top, so a message appearing
// under one does not move its neighbour's editor. The row has no parent yet; the layout it is
// added to takes it over.
QHBoxLayout* fieldRow(std::initializer_list<QWidget*> fields) {
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  for (QWidget* f : fields) row->addWidget(f, 1, Qt::AlignTop);
  return row;
}

}  // namespace

// The permission is checked before anything is built, so a refused user sees only the message and
// afterSave is never called.
void addProduct(const QList<POSCategory>& categories, ProductSaved afterSave,
                const std::optional<QString>& selectedCategoryId) {
  if (!ProductPermissions::canCreateProduct()) {
    showLocked(QStringLiteral("You do not have permission to create products."));
    return;
  }
  showSidebar(new AddProduct(categories, std::move(afterSave), selectedCategoryId), QStringLiteral("Add Product"));
}

// Creates the editors first, with their choices and defaults, and then places them. Fill a choice
// box before choosing in it, as is done here for the unit, the mode, the category and the tax
// type.
AddProduct::AddProduct(const QList<POSCategory>& categories, ProductSaved afterSave,
                       const std::optional<QString>& selectedCategoryId, QWidget* parent)
    : QWidget(parent), afterSave_(std::move(afterSave)) {
  setObjectName(QStringLiteral("addProductForm"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(16);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 6, 0);
  column->setSpacing(14);

  name_ = textInput(QStringLiteral("Fresh Orange Juice"));
  sellingPrice_ = amountInput(QStringLiteral("0.00"));
  costPrice_ = amountInput(QStringLiteral("0.00"));
  unit_ = choiceInput(QStringLiteral("Select Unit"));
  pf::fillMeasureUnits(unit_);
  pf::choose(unit_, QStringLiteral("pc"));
  stock_ = amountInput(QStringLiteral("0"));
  inventoryMode_ = choiceInput(QString());
  pf::fillInventoryModes(inventoryMode_);
  pf::choose(inventoryMode_, QStringLiteral("inherit"));
  barcode_ = textInput(QStringLiteral("Scan or enter barcode"));
  category_ = choiceInput(QStringLiteral("Select Category"));
  pf::fillCategories(category_, categories);
  if (selectedCategoryId) pf::choose(category_, *selectedCategoryId);
  taxType_ = choiceInput(QStringLiteral("Select Tax Type"));
  pf::fillTaxTypes(taxType_);
  pf::choose(taxType_, QStringLiteral("default"));
  taxRate_ = amountInput(QStringLiteral("5"));
  // The "default" tax type was chosen before the connection below exists, so no signal sets the
  // starting state and it is set by hand. From then on the rate can be edited only while "custom"
  // is chosen.
  taxRate_->setEnabled(false);
  connect(taxType_, &QComboBox::currentIndexChanged, this,
          [this] { taxRate_->setEnabled(pf::chosen(taxType_) == QStringLiteral("custom")); });
  imageUrl_ = textInput(QStringLiteral("https://example.com/picture.jpg"));

  column->addWidget(field(QStringLiteral("Product Name *"), name_));
  column->addLayout(fieldRow(
      {field(QStringLiteral("Selling Price*"), sellingPrice_), field(QStringLiteral("Cost Price"), costPrice_)}));
  FormField* stockRow = field(QStringLiteral("Stock Quantity"), stock_);
  column->addLayout(fieldRow({field(QStringLiteral("Measure Unit *"), unit_), stockRow}));
  FormField* modeRow = field(QStringLiteral("Inventory Mode"), inventoryMode_);
  // Two to a row, so that the mode's choices show whole in a panel of a narrow till.
  column->addLayout(fieldRow({modeRow, field(QStringLiteral("Category"), category_)}));
  column->addWidget(field(QStringLiteral("Barcode"), barcode_));
  // Comes after both rows are built because it needs the wrappers as well as the editors: the
  // chosen inventory mode governs the stock field.
  pf::followStockTracking(inventoryMode_, modeRow, stock_, stockRow);
  column->addLayout(
      fieldRow({field(QStringLiteral("Tax Type *"), taxType_), field(QStringLiteral("Tax Rate"), taxRate_)}));
  column->addWidget(field(QStringLiteral("Image URL"), imageUrl_));
  column->addStretch();
  scroll->setWidget(form);
  outer->addWidget(scroll, 1);

  // Asked again here because the form can also be constructed without going through addProduct().
  // Without the permission the fields still show, but with a notice, and the save button starts
  // disabled.
  const bool allowed = ProductPermissions::canCreateProduct();
  if (!allowed) {
    auto* notice = new QFrame;
    notice->setObjectName(QStringLiteral("lockNotice"));
    notice->setStyleSheet(themed(QStringLiteral("QFrame#lockNotice { background: @warningPale; border-radius: 10px; }")));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    noticeRow->addWidget(iconLabel(Icon::Lock, theme::warningBright, 20));
    noticeRow->addWidget(text(QStringLiteral("Your account cannot create new products."),
                              {.color = theme::warningDeep, .fontWeight = 600, .size = 14}),
                         1);
    outer->addWidget(notice);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = textButton(QStringLiteral("Cancel"), {}, {.size = ButtonSize::Regular});
  connect(cancel_, &QPushButton::clicked, this, [this] { Navigator::instance().closeRouteOf(this); });
  buttons->addWidget(cancel_);
  buttons->addSpacing(8);
  // The task returned by save() is not awaited; the coroutine carries on by itself, which is why
  // it guards against the form's end.
  saveButton_ = new SubmitButton({.label = QStringLiteral("Add Product"), .disabled = !allowed}, [this] { save(); });
  saveButton_->setFixedWidth(150);
  buttons->addWidget(saveButton_);
  outer->addLayout(buttons);
}

// Every editor that validation may refuse has to be wrapped here. validateAndBuild() finds the
// wrapper through fields_ and uses it without a null check.
FormField* AddProduct::field(const QString& label, QWidget* editor) {
  auto* f = new FormField(label, editor);
  fields_.append(f);
  return f;
}

// The label must match exactly, star and spacing included: "Product Name *" has a space before its
// star, "Selling Price*" has none. An unknown label gives an empty string, the same as a field
// with nothing under it.
QString AddProduct::noteOf(const QString& label) const {
  for (const FormField* f : fields_) {
    if (f->labelWidget()->text() == label) return f->note();
  }
  return {};
}

// Matches labels as noteOf() does, but returns only the error message.
QString AddProduct::errorOf(const QString& label) const {
  for (const FormField* f : fields_) {
    if (f->labelWidget()->text() == label) return f->error();
  }
  return {};
}

// Runs through all the checks before giving up, so the user sees every failing field at once. It
// sends nothing and changes only the messages under the fields.
std::optional<AddProduct::Built> AddProduct::validateAndBuild() {
  const auto fieldOf = [this](QWidget* editor) -> FormField* {
    for (FormField* f : fields_) {
      if (f->editor() == editor) return f;
    }
    return nullptr;
  };
  // Messages of the previous attempt are cleared first; otherwise a corrected field would keep its
  // old one.
  for (FormField* f : fields_) f->setError(QString());
  bool ok = true;
  const auto refuse = [&](QWidget* editor, const QString& message) {
    fieldOf(editor)->setError(message);
    ok = false;
  };

  if (name_->text().isEmpty()) refuse(name_, QStringLiteral("Please enter a product name"));
  std::expected<qint64, QString> selling = pf::readAmount(sellingPrice_->text());
  // An empty price gets its own message, ahead of whatever readAmount() makes of empty text. The
  // cost price has no such test, so readAmount() alone decides whether it passes.
  if (sellingPrice_->text().isEmpty()) {
    refuse(sellingPrice_, QStringLiteral("Please enter a selling price"));
  } else if (!selling) {
    refuse(sellingPrice_, selling.error());
  }
  const std::expected<qint64, QString> cost = pf::readAmount(costPrice_->text());
  if (!cost) refuse(costPrice_, cost.error());
  const auto unit = pf::chosen(unit_);
  if (!unit) refuse(unit_, QStringLiteral("Please select a measure unit"));
  // Stock that is not counted takes no opening level.
  const QString mode = pf::chosen(inventoryMode_).value_or(QStringLiteral("inherit"));
  // The stock text is read only when the mode tracks stock. Otherwise the value is 0 and text left
  // in the field cannot block the save.
  const std::expected<qint64, QString> stock =
      pf::tracksStock(mode) ? pf::readStock(stock_->text()) : std::expected<qint64, QString>(0);
  if (!stock) refuse(stock_, stock.error());
  const auto taxType = pf::chosen(taxType_);
  if (!taxType) refuse(taxType_, QStringLiteral("Please select a tax type"));
  // With no tax type chosen the optional compares unequal to "custom", so the rate is not refused
  // on top of the type.
  if (taxType == QStringLiteral("custom") && taxRate_->text().isEmpty()) {
    refuse(taxRate_, QStringLiteral("Please enter a tax rate"));
  }
  // Past this point selling, cost, unit, stock and taxType all hold values, since each missing one
  // was refused above. The dereferences below rely on that.
  if (!ok) return std::nullopt;

  const QString picture = imageUrl_->text().trimmed();
  // The product's settings. On-hand stock is not kept here: it lives in the server's stock
  // record (the opening stock goes in the body's "stock"), so a copy never goes stale.
  QJsonObject metadata{
      {QStringLiteral("barcode"), barcode_->text().trimmed()},
      {QStringLiteral("image_url"), picture},
      {QStringLiteral("imageUrl"), picture},
      {QStringLiteral("tax_type"), *taxType},
  };
  // The rate is written only for two types: "none" stores 0 and "custom" stores what was typed.
  // For "default" the key is left out altogether.
  if (*taxType == QStringLiteral("none")) metadata.insert(QStringLiteral("tax_rate"), 0.0);
  if (*taxType == QStringLiteral("custom"))
    metadata.insert(QStringLiteral("tax_rate"), pf::readTaxRate(taxRate_->text()));

  // The prices and the unit sit on this single variant, which is also marked as the default one.
  POSProductVariant variant = POSProductVariant::make(QStringLiteral("Default"));
  variant.sellingPrice = static_cast<double>(*selling);
  variant.costPrice = static_cast<double>(*cost);
  variant.isDefault = true;
  variant.unit = *unit;

  Built built;
  // The category is optional: with none chosen an empty value is passed and nothing is refused. An
  // empty picture text likewise becomes no picture rather than an empty string.
  built.product = POSProduct::make(
      pf::chosen(category_), picture.isEmpty() ? std::nullopt : std::optional<QString>(picture),
      pf::chosen(inventoryMode_).value_or(QStringLiteral("inherit")), metadata, name_->text().trimmed(), {variant});
  built.body = built.product.toJson();
  // Added after toJson() because insert() replaces a key that is already there, so these values
  // win. They are the whole numbers read from the fields, while the variant holds the prices as
  // doubles.
  built.body.insert(QStringLiteral("price"), *selling);
  built.body.insert(QStringLiteral("costPrice"), *cost);
  built.body.insert(QStringLiteral("stock"), *stock);
  built.body.insert(QStringLiteral("minStockAlert"), 0);
  return built;
}

// Builds, sends and reports. Both outcomes reset the saving state, so after a refusal the form
// stays open with its contents and can be sent again.
QCoro::Task<void> AddProduct::save() {
  // A second press while a request is under way would create the product twice.
  if (saving_) co_return;
  auto built = validateAndBuild();
  if (!built) co_return;
  QPointer<AddProduct> self(this);
  saving_ = true;
  saveButton_->setLoading(true);
  const QJsonObject body = built->body;
  const PosAnswer answer = co_await PosProducts::addProduct(body);
  // The form may be destroyed while the answer is awaited. The QPointer is then null, and touching
  // any member would be a use of freed memory.
  if (!self) co_return;
  saving_ = false;
  saveButton_->setLoading(false);
  if (ProductPermissions::isSuccessResponse(answer)) {
    // The callback receives the product as built from the form, not one read from the answer. It
    // runs before the sheet is closed.
    if (afterSave_) afterSave_(built->product);
    Navigator::instance().closeRouteOf(this);
    snack(QStringLiteral("Product Added"));
    co_return;
  }
  showFailure(ProductPermissions::extractErrorMessage(
      answer, QStringLiteral("Unable to add product. Please check your permissions.")));
}

}  // namespace norvale
