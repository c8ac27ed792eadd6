/*
 * Shows vendors as a grid of cards and edits one at a time in a dialog. Every reload takes one
 * path: loadVendors refreshes the vendor store, reads the sorted list or the search matches, and
 * showList turns them into cards or an empty text. The card buttons and the add button lead to
 * openVendorDialog and deleteVendor, which wait for the person and then load again. The dialog
 * saves the vendor itself and closes its route with true, which is how the tab learns of a save. A
 * widget can be destroyed while its coroutine waits, so each coroutine holds a QPointer and checks
 * it after waiting.
 */
#include "backoffice/vendors_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "backoffice/purchase_stores.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// The row has no parent yet; the layout it is added to gives it one. The label takes all the width
// left by the icon and ends in an ellipsis when the value is longer.
QWidget* infoRow(Icon icon, const QString& value) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("vendorInfoRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(iconLabel(icon, theme::textMuted, 16));
  auto* label = text(value, {.color = theme::text, .ellipsis = true, .size = 13});
  line->addWidget(label, 1);
  return row;
}

}  // namespace

VendorsTab::VendorsTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vendorsTab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(14);

  auto* bar = new QHBoxLayout;
  search_ = textInput(QStringLiteral("Search vendors..."));
  search_->setObjectName(QStringLiteral("vendorSearch"));
  search_->addAction(iconOf(Icon::Search, theme::textMuted, 20), QLineEdit::LeadingPosition);
  search_->setMaximumWidth(420);
  // The field stops growing at its maximum width and the stretch after it takes the rest, which
  // keeps the add button at the right edge.
  bar->addWidget(search_, 1);
  bar->addStretch();
  auto* add = filledButton(QStringLiteral("Add Vendor"), [this] { openVendorDialog(std::nullopt); }, {.icon = Icon::Add});
  add->setObjectName(QStringLiteral("addVendor"));
  bar->addWidget(add);
  column->addLayout(bar);

  // The order of the pages matters: showList switches by index, 0 for the empty text added first
  // and 1 for the scrolling grid.
  body_ = new QStackedWidget;
  auto* empty = new QWidget;
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch();
  emptyColumn->addWidget(iconLabel(Icon::Business, theme::inactive, 56), 0, Qt::AlignHCenter);
  emptyText_ = text(QStringLiteral("No vendors yet"), {.color = theme::textMuted, .size = 16});
  emptyText_->setObjectName(QStringLiteral("vendorsEmpty"));
  emptyColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
  emptyColumn->addStretch();
  body_->addWidget(empty);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(0, 0, 6, 6);
  grid_ = new ResponsiveGrid(320, 16, 1.1);
  holderColumn->addWidget(grid_);
  // Takes the height left over when there are few cards, so that the grid stays at the top.
  holderColumn->addStretch();
  scroll->setWidget(holder);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  // Each keystroke starts a load of its own. Typing three letters quickly can leave three loads
  // waiting; the generation check in loadVendors lets only the latest set the list.
  connect(search_, &QLineEdit::textChanged, this, [this] { loadVendors(); });
}

// The first load waits until the tab is first shown. The flag is set before loading, so switching
// away and back does not load again; later loads come from searching, saving and deleting.
void VendorsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!loadedOnce_) {
    loadedOnce_ = true;
    loadVendors();
  }
}

QCoro::Task<void> VendorsTab::loadVendors() {
  QPointer<VendorsTab> self(this);
  // Numbers this load. If load 4 is still waiting when a keystroke starts load 5, load 4 finds 5
  // in generation_ on waking and ends without touching the list or emitting loaded().
  const int generation = ++generation_;
  co_await VendorDB::refresh();
  if (!self || generation != generation_) co_return;  // a newer load sets the list
  // Read after the wait, not before, so the list matches the text in the field at this moment.
  const QString query = search_->text();
  vendors_ = query.isEmpty() ? VendorDB{}.getVendorsSorted() : VendorDB{}.searchVendors(query);
  showList();
  emit loaded();
}

void VendorsTab::showList() {
  if (vendors_.isEmpty()) {
    // An empty list means two things: without a search text there are no vendors, with one there
    // are no matches.
    emptyText_->setText(search_->text().isEmpty() ? QStringLiteral("No vendors yet")
                                                  : QStringLiteral("No vendors found"));
    // Empties the grid as well as hiding it, so that no cards of the earlier list remain on the
    // hidden page.
    grid_->setCells({});
    body_->setCurrentIndex(0);
    return;
  }
  QList<QWidget*> cards;
  for (const Vendor& vendor : std::as_const(vendors_)) cards.append(vendorCard(vendor));
  grid_->setCells(cards);
  body_->setCurrentIndex(1);
}

QWidget* VendorsTab::vendorCard(const Vendor& vendor) {
  auto* frame = card(QStringLiteral("vendorCard"));
  frame->setProperty("vendorId", vendor.id);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("vendorHeader"));
  // The selector names the header, so the background is not applied to the labels inside it, which
  // are QFrames too.
  header->setStyleSheet(
      themed(QStringLiteral("QFrame#vendorHeader { background: @brandPale; border-top-left-radius: 14px;"
                            " border-top-right-radius: 14px; }")));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(14, 12, 14, 12);
  headerRow->setSpacing(10);
  headerRow->addWidget(letterBadge(vendor.name, 40, theme::brand));
  auto* name = title(vendor.name, {.size = 17});
  name->setObjectName(QStringLiteral("vendorName"));
  styleLabel(name, {.ellipsis = true});
  headerRow->addWidget(name, 1);
  column->addWidget(header);

  auto* info = new QVBoxLayout;
  info->setContentsMargins(14, 12, 14, 8);
  info->setSpacing(8);
  if (!vendor.contactPerson.isEmpty()) info->addWidget(infoRow(Icon::Person, vendor.contactPerson));
  // The phone row is shown unconditionally, since validate() demands a number; the other rows
  // appear only when they have a value.
  info->addWidget(infoRow(Icon::Phone, vendor.phone));
  if (!vendor.email.isEmpty()) info->addWidget(infoRow(Icon::Email, vendor.email));
  if (!vendor.taxNumber.isEmpty()) info->addWidget(infoRow(Icon::Receipt, QStringLiteral("Tax: ") + vendor.taxNumber));
  info->addStretch();
  // The details take the spare height, which pushes the footer to the bottom edge whatever the
  // number of rows above it.
  column->addLayout(info, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(10, 0, 10, 10);
  footer->addStretch();
  // The vendor is captured by value: vendors_ is replaced at each load, and a reference to one of
  // its elements would dangle.
  auto* edit = textButton(QStringLiteral("Edit"), [this, vendor] { openVendorDialog(vendor); });
  edit->setIcon(iconOf(Icon::Edit, theme::brand, 16));
  edit->setProperty("vendorAction", QStringLiteral("edit"));
  auto* remove = textButton(QStringLiteral("Delete"), [this, vendor] { deleteVendor(vendor); }, {.color = theme::danger});
  remove->setIcon(iconOf(Icon::Delete, theme::danger, 16));
  remove->setProperty("vendorAction", QStringLiteral("delete"));
  footer->addWidget(edit);
  footer->addWidget(remove);
  column->addLayout(footer);
  return frame;
}

QCoro::Task<void> VendorsTab::openVendorDialog(std::optional<Vendor> vendor) {
  QPointer<VendorsTab> self(this);
  const bool adding = !vendor;
  Route* route = VendorDialog::open(vendor);
  const QVariant result = co_await Navigator::waitFor(route);
  // A route closed without a value gives an invalid QVariant, which toBool() reads as false, so
  // cancelling neither reloads nor reports success.
  if (!self || !result.toBool()) co_return;
  co_await loadVendors();
  // Loading waits as well, so the tab has to be checked a second time. The message comes after the
  // reload, when the list has been read again.
  if (!self) co_return;
  showSuccess(adding ? QStringLiteral("Vendor added successfully") : QStringLiteral("Vendor updated successfully"));
}

// Takes the vendor by value so that its id and name outlive the waits, even if a reload replaces
// the card that was clicked.
QCoro::Task<void> VendorsTab::deleteVendor(Vendor vendor) {
  QPointer<VendorsTab> self(this);
  // The question is built before it is awaited on: g++ 12 can destroy a temporary made inside
  // a co_await's operands twice.
  const QString question = QStringLiteral("Are you sure you want to delete ") + vendor.name + QStringLiteral("?");
  const bool yes = co_await confirm(QStringLiteral("Delete Vendor"), question, QStringLiteral("Delete"), Tone::Danger);
  if (!self || !yes) co_return;
  const QString id = vendor.id;
  const auto saved = co_await VendorDB{}.deleteVendor(id);
  if (!self) co_return;
  // On failure the list is left as it is and only the store's message is shown; there is nothing
  // to reload.
  if (!saved) {
    showFailure(saved.error());
    co_return;
  }
  co_await loadVendors();
  if (!self) co_return;
  snack(QStringLiteral("Vendor deleted"), {.color = theme::danger, .icon = Icon::Delete});
}

// --- VendorDialog ---

VendorDialog::VendorDialog(std::optional<Vendor> vendor, QWidget* parent)
    : DialogFrame({.title = vendor ? QStringLiteral("Edit Vendor") : QStringLiteral("Add Vendor"),
                   .foot = DialogFoot{.cancel = cancelFoot(),
                                      .primary = FootButton{.label = vendor ? QStringLiteral("Update Vendor")
                                                                            : QStringLiteral("Add Vendor"),
                                                            .kind = ButtonKind::Submit,
                                                            .look = {.size = ButtonSize::Regular,
                                                                     .name = QStringLiteral("saveVendor")}}},
                   .width = 500,
                   .spacing = 10,
                   .name = QStringLiteral("vendorDialog")},
                  parent),
      vendor_(std::move(vendor)) {
  // The base class is initialised before the member, so the titles above could still test the
  // argument. Here its content has been moved away and vendor_ is the one to read.
  QVBoxLayout* column = this->column();

  name_ = textInput();
  contact_ = textInput();
  phone_ = textInput();
  // The hints only guide on-screen keyboards; they do not restrict what can be typed or pasted.
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  email_ = textInput();
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  address_ = multiLineInput(2);
  taxNumber_ = textInput();
  notes_ = multiLineInput(3);
  if (vendor_) {
    name_->setText(vendor_->name);
    contact_->setText(vendor_->contactPerson);
    phone_->setText(vendor_->phone);
    email_->setText(vendor_->email);
    address_->setPlainText(vendor_->address);
    taxNumber_->setText(vendor_->taxNumber);
    notes_->setPlainText(vendor_->notes);
  }
  // The wrappers of the name and the phone are kept in members because validate() writes its
  // messages on them; the other fields have no check.
  nameField_ = new FormField(QStringLiteral("Vendor Name *"), name_);
  column->addWidget(nameField_);
  auto* pair = new QHBoxLayout;
  pair->setSpacing(12);
  pair->addWidget(new FormField(QStringLiteral("Contact Person"), contact_));
  phoneField_ = new FormField(QStringLiteral("Phone *"), phone_);
  pair->addWidget(phoneField_);
  column->addLayout(pair);
  column->addWidget(new FormField(QStringLiteral("Email"), email_));
  column->addWidget(new FormField(QStringLiteral("Address"), address_));
  column->addWidget(new FormField(QStringLiteral("Tax Number"), taxNumber_));
  column->addWidget(new FormField(QStringLiteral("Notes"), notes_));

  // The cast relies on the foot asking for ButtonKind::Submit. With a button of another class
  // save_ would be null, and both the connection and setLoading() need it.
  save_ = qobject_cast<SubmitButton*>(footPrimary());
  connect(save_, &QPushButton::clicked, this, [this] { saveVendor(); });
}

Route* VendorDialog::open(std::optional<Vendor> vendor) {
  // The qualified call reaches the base class's open(), which this static function of the same
  // name hides.
  return (new VendorDialog(std::move(vendor)))->DialogFrame::open();
}

QString VendorDialog::nameError() const { return nameField_->error(); }
QString VendorDialog::phoneError() const { return phoneField_->error(); }

// Goes through both fields without stopping at the first error, so that both messages can show at
// once. A field that passes has its earlier message cleared.
bool VendorDialog::validate() {
  bool ok = true;
  // A name of blanks alone counts as empty. When editing, the vendor's own id goes along with the
  // name, so that keeping the name is not taken for a duplicate.
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    nameField_->setError(QStringLiteral("Please enter vendor name"));
    ok = false;
  } else if (VendorDB{}.vendorNameExists(name, vendor_ ? std::optional<QString>(vendor_->id) : std::nullopt)) {
    nameField_->setError(QStringLiteral("Vendor name already exists"));
    ok = false;
  } else {
    nameField_->setError({});
  }
  if (phone_->text().trimmed().isEmpty()) {
    phoneField_->setError(QStringLiteral("Please enter phone number"));
    ok = false;
  } else {
    phoneField_->setError({});
  }
  return ok;
}

QCoro::Task<void> VendorDialog::saveVendor() {
  // A second click while the first save is waiting ends here, so one form cannot send the same
  // vendor twice.
  if (saving_ || !validate()) co_return;
  QPointer<VendorDialog> self(this);
  saving_ = true;
  save_->setLoading(true);
  // Starts as an error with no text because a result needs some value before the branches; each
  // branch overwrites it.
  SaveResult<Vendor> saved = std::unexpected(QString());
  if (!vendor_) {
    const Vendor vendor = Vendor::create(name_->text(), contact_->text(), phone_->text(), email_->text(),
                                         address_->toPlainText(), taxNumber_->text(), notes_->toPlainText());
    saved = co_await VendorDB{}.addVendor(vendor);
  } else {
    // Names only the fields the form holds; the rest of the record, its id included, comes from
    // vendor_.
    const Vendor vendor = vendor_->copyWith({.name = name_->text(),
                                             .contactPerson = contact_->text(),
                                             .phone = phone_->text(),
                                             .email = email_->text(),
                                             .address = address_->toPlainText(),
                                             .taxNumber = taxNumber_->text(),
                                             .notes = notes_->toPlainText()});
    saved = co_await VendorDB{}.updateVendor(vendor);
  }
  if (!self) co_return;
  // Unlocked before the result is looked at: after a failure the form stays open with its text and
  // can be sent again.
  saving_ = false;
  save_->setLoading(false);
  if (!saved) {
    showFailure(saved.error());
    co_return;
  }
  // This true is the value openVendorDialog waits for.
  Navigator::instance().closeRouteOf(this, true);
}

}  // namespace norvale
