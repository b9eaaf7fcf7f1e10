#include "commerce/ui/market_entries.h"

#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/market_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"

#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace velto {

namespace {

QIcon marketIcon(MarketIcon glyph, qreal dpr)
{
    QPixmap pm(QSize(22, 22) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintMarketIcon(p, QRectF(0, 0, 22, 22), glyph, veltoColors().textPrimary);
    p.end();
    return QIcon(pm);
}

} // namespace

QList<QToolButton *> addMarketEntries(VeltoAppBar *bar, NavigatorModel &nav)
{
    QPointer<NavigatorModel> navigator(&nav);
    const struct {
        MarketIcon glyph;
        QString label;
        QString location;
    } entries[] = {{MarketIcon::Box, market_text::kMyTrades, QStringLiteral("/orders")},
                   {MarketIcon::GiftCard, market_text::kGiftBox, QStringLiteral("/gift-box")}};
    QList<QToolButton *> out;
    for (const auto &e : entries) {
        QToolButton *button = bar->addAction(QIcon(), e.label, [navigator, location = e.location] {
            if (navigator)
                navigator->push(location);
        });
        onThemeChanged(button,
                       [button, glyph = e.glyph] { button->setIcon(marketIcon(glyph, button->devicePixelRatioF())); });
        out.append(button);
    }
    return out;
}

} // namespace velto
