// Paints a product tile of the sale grid: picture or icon, price badge, wrapped name, variant count.
#include "billing/product_tile_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "billing/cached_picture.h"
#include "billing/sale_grid_model.h"
#include "core/util/helpers.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {

// Draws from the back to the front: card, picture or icon, price badge, name, variant count. All
// measures derive from the item's rectangle, and the data comes through the model's roles.
void ProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The empty place of a product removed from the catalogue shows nothing.
  if (!index.data(SaleGridModel::NameRole).isValid()) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // Drawn 1 in from the edge, so that the outline is not cut off by the neighbouring tiles.
  const QRectF r = QRectF(option.rect).adjusted(1, 1, -1, -1);
  QPainterPath card;
  card.addRoundedRect(r, 12, 12);
  const bool hover = option.state & QStyle::State_MouseOver;
  p->fillPath(card, theme::surface);
  p->setPen(QPen(hover ? theme::brand : theme::divider, 1));
  p->drawPath(card);
  // Picture area.
  const QRectF picture(r.left(), r.top(), r.width(), std::min(95.0, r.height() * 0.55));
  QPainterPath top;
  top.addRoundedRect(picture, 12, 12);
  p->fillPath(top, theme::fill);
  if (const auto image = cachedPicture(index.data(SaleGridModel::ImageRole).toString())) {
    // Cover fit, clipped to the tile's top.
    p->save();
    p->setClipPath(top);
    // The picture fills the area and keeps its proportions: 400 x 400 in an area of 180 x 95
    // becomes 180 x 180, centred, with 42.5 cut off above and below.
    const QSizeF scaled = QSizeF(image->size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    p->drawPixmap(QRectF(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                         scaled.width(), scaled.height()),
                  *image, QRectF(image->rect()));
    // Ends the clip, which would otherwise cut off the name and the count below.
    p->restore();
  } else {
    const int iconSize = 36;
    p->drawPixmap(QPointF(picture.center().x() - iconSize / 2.0, picture.center().y() - iconSize / 2.0),
                  iconPixmap(Icon::Category, theme::inactive, iconSize));
  }
  // Price badge at the top right.
  const QString price = moneyText(index.data(SaleGridModel::PriceRole).toDouble());
  QFont badgeFont = brandFont(12, 700);
  const QFontMetrics bm(badgeFont);
  // Ends 6 before the picture's right edge: a price 40 wide starts 60 from it and gets a badge 54
  // wide, 7 of padding on each side.
  const QRectF badge(picture.right() - bm.horizontalAdvance(price) - 20, picture.top() + 6,
                     bm.horizontalAdvance(price) + 14, bm.height() + 6);
  QPainterPath badgePath;
  badgePath.addRoundedRect(badge, 8, 8);
  p->fillPath(badgePath, theme::brand);
  p->setFont(badgeFont);
  p->setPen(theme::onColor);
  p->drawText(badge, Qt::AlignCenter, price);
  // Name and the variant count.
  const int variants = index.data(SaleGridModel::VariantCountRole).toInt();
  // Leaves 6 above and 4 below, and 16 more when the count is drawn. With 83 below the picture
  // that makes 73, or 57 with variants.
  const QRectF textArea(r.left() + 8, picture.bottom() + 6, r.width() - 16,
                        r.bottom() - picture.bottom() - 10 - (variants > 1 ? 16 : 0));
  QFont nameFont = brandFont(13, 600);
  p->setFont(nameFont);
  p->setPen(theme::text);
  const QFontMetrics nm(nameFont);
  const QString name = subString(index.data(SaleGridModel::NameRole).toString());
  // Wrap into the lines that fit; the last visible line ends with an ellipsis.
  const int lines = std::max(1, static_cast<int>(textArea.height() / nm.lineSpacing()));
  QStringList words = name.split(QLatin1Char(' '));
  QStringList out;
  QString current;
  for (int w = 0; w < words.size(); ++w) {
    const QString candidate = current.isEmpty() ? words[w] : current + QLatin1Char(' ') + words[w];
    // A word too wide for a line still gets one of its own; elidedText shortens it later.
    if (nm.horizontalAdvance(candidate) <= textArea.width() || current.isEmpty()) {
      current = candidate;
    } else {
      out.append(current);
      current = words[w];
    }
  }
  if (!current.isEmpty()) out.append(current);
  if (out.size() > lines) {
    QString last = out.mid(lines - 1).join(QLatin1Char(' '));
    out = out.mid(0, lines - 1);
    out.append(last);
  }
  for (int l = 0; l < out.size() && l < lines; ++l) {
    const QString line = nm.elidedText(out[l], Qt::ElideRight, static_cast<int>(textArea.width()));
    // The point given is the baseline, hence the ascent added to the top.
    p->drawText(QPointF(textArea.left(), textArea.top() + nm.ascent() + l * nm.lineSpacing()), line);
  }
  if (variants > 1) {
    p->setFont(brandFont(11, 500));
    p->setPen(theme::textMuted);
    p->drawText(QPointF(r.left() + 8, r.bottom() - 8), QStringLiteral("%1 variants").arg(variants));
  }
  // Pairs with the save at the start, as the view uses the same painter for its other tiles.
  p->restore();
}

}  // namespace norvale
