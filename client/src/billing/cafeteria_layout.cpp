// The cafeteria billing layout: the product area, with the cart panel docked at the right edge.
#include "billing/cafeteria_layout.h"

#include <QVBoxLayout>

namespace norvale {
namespace {

class CafeteriaLayout : public QWidget, public BillingLayoutView {
 public:
  explicit CafeteriaLayout(const BillingLayoutScope& scope) : scope_(scope) {
    setObjectName(QStringLiteral("cafeteriaLayout"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The product area adds through the current scope's action.
    area_ = new CafeteriaProductArea([this](const POSProduct& product) {
      if (scope_.actions.addProduct) scope_.actions.addProduct(product);
    });
    col->addWidget(area_);
    area_->loadData();
  }
  QWidget* widget() override { return this; }
  void showScope(const BillingLayoutScope& scope) override {
    // A sale that ended (stored, or its cart cleared) drops its key: the next sale starts with
    // an empty search rather than the last sale's.
    const bool saleEnded = !scope_.data.idempotencyKey.isEmpty() && scope.data.idempotencyKey.isEmpty();
    scope_ = scope;
    if (saleEnded) area_->clearSearch();
  }
  CafeteriaProductArea* area() const { return area_; }

 private:
  BillingLayoutScope scope_;
  CafeteriaProductArea* area_;
};

}  // namespace

BillingLayoutView* makeCafeteriaLayout(const BillingLayoutScope& scope) { return new CafeteriaLayout(scope); }

BillingLayoutView* makeCafeteriaCartDrawer(const BillingLayoutScope& scope) { return new CafeteriaCartDrawer(scope); }

}  // namespace norvale
