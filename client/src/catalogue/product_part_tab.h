#pragma once
// What the product editor's list tabs (variants, add-ons) have in common: a scrolling page of a
// section head over a list of cards with edit and delete buttons, reading the product back from
// the server after each change, deleting after a confirmation, and the small name-and-price
// dialog that adds or changes one entry.

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <functional>

#include "catalogue/catalogue_forms.h"
#include "core/api/pos_catalogue.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class FormField;
class SubmitButton;

// One write of an entry to the server.
using PartRequest = std::function<QCoro::Task<PosAnswer>()>;

class ProductPartTab : public QWidget {
  Q_OBJECT

 public:
  // Reads the product again and hands it to the editor; nothing when the read fails.
  QCoro::Task<void> handleRefresh();

  QPushButton* addButton() const { return add_; }
  // The cards' buttons, in list order (null where a card has none).
  QList<QPushButton*> editButtons() const { return editButtons_; }
  QList<QPushButton*> deleteButtons() const { return deleteButtons_; }

 protected:
  ProductPartTab(const POSProduct& product, ProductSaved onUpdated, const QString& objectName, QWidget* parent);

  // Drops the page drawn before (and its buttons) and starts a new one; its column.
  QVBoxLayout* startPage();
  // Puts the page started last into the tab, scrolling.
  void finishPage();
  // The list surface under the head: the cards with a divider between each two, or what `empty`
  // makes when there are none.
  static void addList(QVBoxLayout* page, const QList<QWidget*>& cards, const std::function<QWidget*()>& empty);
  // One entry's card: its words at the left, then the edit and (when given) the delete button.
  QWidget* card(const QString& objectName, QLayout* words, QPushButton* edit, QPushButton* remove);
  static QPushButton* cardIconButton(Icon icon, const QColor& color, const QString& tip);
  // What a dialog runs after a save: the product is read again while the tab lives.
  std::function<void()> refreshAfterSave();
  // Asks `question` under `heading`, then deletes through `request`, reads the product again
  // and says `done`; a refusal shows the server's message, else `refused`. The arguments are
  // copied before the first wait; callers pass named values (no temporaries in a co_await).
  QCoro::Task<void> confirmAndDelete(const QString& heading, const QString& question, const PartRequest& request,
                                     const QString& refused, const QString& done);

  QString productId_;
  QPushButton* add_ = nullptr;

 private:
  ProductSaved onUpdated_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  QWidget* page_ = nullptr;
  QList<QPushButton*> editButtons_;
  QList<QPushButton*> deleteButtons_;
};

// The dialog of one entry: a title, a name and a price field (the entry's own fields are laid
// out by the subclass), Cancel and Save at the foot.
class ProductPartDialog : public DialogFrame {
  Q_OBJECT

 public:
  QLineEdit* nameField() const { return name_; }
  QLineEdit* priceField() const { return price_; }
  SubmitButton* saveButton() const { return save_; }
  QString nameError() const;
  QString priceError() const;

  virtual QCoro::Task<void> save() = 0;

 protected:
  ProductPartDialog(QString productId, std::function<void()> afterSave, const QString& objectName,
                    const QString& heading, const QString& namePlaceholder, const QString& nameLabel,
                    QWidget* parent);

  // Save refuses presses unless `allowed`.
  void allowSave(bool allowed);
  // Clears the name and price errors and checks both (a name, a readable price); the price when
  // both are fine.
  std::optional<qint64> checkNameAndPrice();
  // Sends the entry through `request`; on success closes, runs the after-save and says `done`,
  // else shows the server's message (or `refused`) and stays open. As confirmAndDelete, the
  // arguments are copied before the first wait.
  QCoro::Task<void> submit(const PartRequest& request, const QString& refused, const QString& done);

  QString productId_;
  FormField* nameRow_;
  FormField* priceRow_;
  QLineEdit* name_;
  QLineEdit* price_;
  bool saving_ = false;

 private:
  std::function<void()> afterSave_;
  SubmitButton* save_ = nullptr;
};

}  // namespace norvale
