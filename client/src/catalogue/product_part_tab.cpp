/*
 * Gives the product editor's tabs and their small dialogs a common frame for changing parts of a
 * product on the server. A tab builds its page between startPage() and finishPage(), adding cards
 * whose buttons it remembers. Deleting asks first, sends the request, then loads the product again
 * and passes it to the tab's callback; a dialog checks its name and price, sends its request,
 * closes and runs its own callback. The requests are coroutines, and the widget may be gone
 * whenever one resumes, so a QPointer is tested before members are touched again.
 */
#include "catalogue/product_part_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/panels.h"
#include "catalogue/product_fields.h"
#include "catalogue/product_permissions.h"
#include "shell/controls/buttons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

// --- ProductPartTab ---

ProductPartTab::ProductPartTab(const POSProduct& product, ProductSaved onUpdated, const QString& objectName,
                               QWidget* parent)
    : QWidget(parent), productId_(product.id.value_or(QString())), onUpdated_(std::move(onUpdated)) {
  setObjectName(objectName);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
}

// Takes down the previous page and returns the column of a new one. The new page has no parent
// until finishPage() puts it into a scroll area, so the two calls belong together.
QVBoxLayout* ProductPartTab::startPage() {
  if (content_) {
    layout_->removeWidget(content_);
    content_->hide();
    // Deleted later rather than at once, so a handler of a button on the old page can still
    // finish. It is hidden first, as it lives on until the event loop runs.
    content_->deleteLater();
    content_ = nullptr;
  }
  // The remembered buttons belong to the old page and would dangle once it is deleted.
  editButtons_.clear();
  deleteButtons_.clear();
  page_ = new QWidget;
  auto* column = new QVBoxLayout(page_);
  column->setContentsMargins(4, 4, 8, 12);
  column->setSpacing(16);
  return column;
}

void ProductPartTab::finishPage() {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(page_);
  page_ = nullptr;
  content_ = scroll;
  layout_->addWidget(scroll);
}

void ProductPartTab::addList(QVBoxLayout* page, const QList<QWidget*>& cards,
                             const std::function<QWidget*()>& empty) {
  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  if (cards.isEmpty()) {
    // The function is called only when there are no cards, so the empty notice is not built for
    // nothing.
    listColumn->addWidget(empty());
  } else {
    for (int i = 0; i < cards.size(); ++i) {
      if (i > 0) listColumn->addWidget(divider());
      listColumn->addWidget(cards[i]);
    }
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  listColumn->addStretch();
  page->addWidget(editorSurface(list), 1);
}

QWidget* ProductPartTab::card(const QString& objectName, QLayout* words, QPushButton* edit, QPushButton* remove) {
  auto* card = new QWidget;
  card->setObjectName(objectName);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(4, 12, 4, 12);
  row->setSpacing(10);
  row->addLayout(words, 1);
  row->addWidget(edit);
  editButtons_.append(edit);
  if (remove) row->addWidget(remove);
  // A null is appended when the card has no delete button, which keeps both lists in step: the
  // same position means the same card in each.
  deleteButtons_.append(remove);
  return card;
}

QPushButton* ProductPartTab::cardIconButton(Icon icon, const QColor& color, const QString& tip) {
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("cardIconButton"));
  button->setIcon(iconOf(icon, color, 20));
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(38, 38);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  button->setStyleSheet(
      themed(QStringLiteral("QPushButton#cardIconButton { background: transparent; border: 1px solid @border;"
                            " border-radius: 10px; }"
                            "QPushButton#cardIconButton:hover { background: @page; }"
                            "QPushButton#cardIconButton:disabled { border-color: @divider; }")));
  return button;
}

// Loads the product again and hands the fresh copy to the callback. When the tab is gone or no
// product comes back, it ends without a word and the page stays as it was.
QCoro::Task<void> ProductPartTab::handleRefresh() {
  QPointer<ProductPartTab> self(this);
  const QString id = productId_;
  const auto product = co_await PosProducts::getProduct(id);
  if (!self || !product) co_return;
  // Nothing of the tab is used after this call, because the callback may replace the tab.
  if (onUpdated_) onUpdated_(*product);
}

// The returned function may outlive the tab, so it holds a QPointer and does nothing once the tab
// is gone. The task is not awaited; a QCoro task starts at once and runs on by itself.
std::function<void()> ProductPartTab::refreshAfterSave() {
  QPointer<ProductPartTab> self(this);
  return [self] {
    if (self) self->handleRefresh();
  };
}

QCoro::Task<void> ProductPartTab::confirmAndDelete(const QString& heading, const QString& question,
                                                   const PartRequest& requestRef, const QString& refusedRef,
                                                   const QString& doneRef) {
  // A coroutine keeps reference parameters as references, and the caller's objects may be gone
  // after the first co_await. What is needed later is therefore copied before it.
  const PartRequest request = requestRef;
  const QString refused = refusedRef;
  const QString done = doneRef;
  QPointer<ProductPartTab> self(this);
  const bool confirmed = co_await confirm(heading, question, QStringLiteral("Delete"), Tone::Danger);
  if (!self || !confirmed) co_return;
  const PosAnswer answer = co_await request();
  if (!self) co_return;
  if (!ProductPermissions::isSuccessResponse(answer)) {
    showFailure(ProductPermissions::extractErrorMessage(answer, refused));
    co_return;
  }
  co_await handleRefresh();
  // The refresh runs the callback, which may have destroyed the tab, so it is tested once more.
  // The deletion itself has succeeded by now, so the message does not depend on the reload.
  if (!self) co_return;
  snack(done);
}

// --- ProductPartDialog ---

ProductPartDialog::ProductPartDialog(QString productId, std::function<void()> afterSave, const QString& objectName,
                                     const QString& heading, const QString& namePlaceholder, const QString& nameLabel,
                                     QWidget* parent)
    : DialogFrame({.title = heading,
                   .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                                      .primary = FootButton{.label = QStringLiteral("Save"),
                                                            .kind = ButtonKind::Submit,
                                                            .look = {.size = ButtonSize::Regular}}},
                   .width = 400,
                   .spacing = 14,
                   .name = objectName},
                  parent),
      productId_(std::move(productId)),
      afterSave_(std::move(afterSave)) {
  name_ = textInput(namePlaceholder);
  price_ = amountInput(QStringLiteral("0.00"));
  nameRow_ = new FormField(nameLabel, name_);
  priceRow_ = new FormField(QStringLiteral("Price *"), price_);
  // The cast relies on the foot above being described with ButtonKind::Submit; with another kind
  // it could give null, and the next line would use it.
  save_ = qobject_cast<SubmitButton*>(footPrimary());
  save_->setFixedWidth(130);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

void ProductPartDialog::allowSave(bool allowed) { save_->setDisabledState(!allowed); }

QString ProductPartDialog::nameError() const { return nameRow_->error(); }

QString ProductPartDialog::priceError() const { return priceRow_->error(); }

// Returns the price in minor units, or nothing when a field is wrong. Old errors are cleared
// first, and both fields are checked before returning, so two mistakes show two messages at once.
std::optional<qint64> ProductPartDialog::checkNameAndPrice() {
  nameRow_->setError(QString());
  priceRow_->setError(QString());
  bool ok = true;
  if (name_->text().isEmpty()) {
    nameRow_->setError(QStringLiteral("Required"));
    ok = false;
  }
  const auto price = product_fields::readAmount(price_->text());
  // This test has to come before the reader's result, because readAmount() takes an empty text as
  // 0 and a missing price would pass as a free one.
  if (price_->text().isEmpty()) {
    priceRow_->setError(QStringLiteral("Required"));
    ok = false;
  } else if (!price) {
    priceRow_->setError(price.error());
    ok = false;
  }
  if (!ok) return std::nullopt;
  return *price;
}

QCoro::Task<void> ProductPartDialog::submit(const PartRequest& requestRef, const QString& refusedRef,
                                            const QString& doneRef) {
  // Copied before the first co_await, since the caller's objects behind the references may not
  // last that long.
  const PartRequest request = requestRef;
  const QString refused = refusedRef;
  const QString done = doneRef;
  QPointer<ProductPartDialog> self(this);
  saving_ = true;
  save_->setLoading(true);
  const PosAnswer answer = co_await request();
  if (!self) co_return;
  saving_ = false;
  save_->setLoading(false);
  // A refused request leaves the dialog open with its text, and the button has already left its
  // loading state, so saving can be tried again.
  if (!ProductPermissions::isSuccessResponse(answer)) {
    showFailure(ProductPermissions::extractErrorMessage(answer, refused));
    co_return;
  }
  // Closing the route may destroy the dialog, so the callback is copied out first and no member is
  // used after the close.
  const std::function<void()> afterSave = afterSave_;
  Navigator::instance().closeRouteOf(this);
  if (afterSave) afterSave();
  snack(done);
}

}  // namespace norvale
