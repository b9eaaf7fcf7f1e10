#include "commerce/ui/gift_box_screen.h"

#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/commerce_format.h"
#include "commerce/ui/commerce_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"

#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

namespace mt = market_text;

void GiftListModel::setGifts(QList<ReceivedGift> gifts)
{
    beginResetModel();
    m_gifts = std::move(gifts);
    m_arrivals.clear();
    m_arrivals.reserve(m_gifts.size());
    for (const ReceivedGift &gift : std::as_const(m_gifts))
        m_arrivals.append(giftArrival(gift));
    endResetModel();
}

int GiftListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_gifts.size()); }

QVariant GiftListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReceivedGift &gift = m_gifts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QStringList{giftName(gift), m_arrivals.at(index.row()), giftStatusLabel(gift.status)}.join(
            QStringLiteral(", "));
    case NameRole:
        return giftName(gift);
    case ArrivalRole:
        return m_arrivals.at(index.row());
    case StatusLabelRole:
        return giftStatusLabel(gift.status);
    case StatusToneRole:
        return int(giftStatusTone(gift.status));
    default:
        return {};
    }
}

QSize GiftCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kCardHeight + kGap};
}

void GiftCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    paintMarketCard(*p, card, option.state & QStyle::State_MouseOver, option.state & QStyle::State_HasFocus);
    const QRectF inner = card.adjusted(16, 16, -16, -16);
    const QRectF box(inner.left(), card.center().y() - 24, 48, 48);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(c.accentSubtle);
    p->drawRoundedRect(box, 14, 14);
    p->restore();
    paintMarketIcon(*p, box.adjusted(12, 12, -12, -12), MarketIcon::GiftCard, c.accent);

    const QString label = index.data(GiftListModel::StatusLabelRole).toString();
    const QSizeF chip = statusChipSize(label);
    paintStatusChip(*p, QPointF(inner.right() - chip.width(), card.center().y() - chip.height() / 2), label,
                    StatusTone(index.data(GiftListModel::StatusToneRole).toInt()));

    const qreal left = box.right() + 12;
    const qreal width = inner.right() - chip.width() - 12 - left;
    p->save();
    QFont nameFont = VeltoTextStyles::bodyMd().font(VeltoTextStyles::textScale());
    nameFont.setWeight(QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const QFont arrivalFont = VeltoTextStyles::bodySm().font(VeltoTextStyles::textScale());
    const QFontMetricsF arrivalMetrics(arrivalFont);
    const qreal top = card.center().y() - (nameMetrics.height() + 2 + arrivalMetrics.height()) / 2;
    p->setFont(nameFont);
    p->setPen(c.textPrimary);
    p->drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(index.data(GiftListModel::NameRole).toString(), Qt::ElideRight, width));
    p->setFont(arrivalFont);
    p->setPen(c.textTertiary);
    p->drawText(QRectF(left, top + nameMetrics.height() + 2, width, arrivalMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                arrivalMetrics.elidedText(index.data(GiftListModel::ArrivalRole).toString(), Qt::ElideRight, width));
    p->restore();
}

GiftInboxBody::GiftInboxBody(AppContainer &c, QWidget *parent)
    : MarketListBody({.skeletonLeadingBox = true,
                      .failed = mt::kGiftsFailed,
                      .emptyTitle = mt::kNoGiftsTitle,
                      .emptySubtitle = mt::kNoGiftsNote,
                      .accessibleName = mt::kGiftBox},
                     parent),
      m_c(c), m_model(new GiftListModel(this))
{
    setListParts(m_model, new GiftCardDelegate(this));
    connect(&receivedGiftsProvider(m_c), &ChangeNotifier::changed, this, &GiftInboxBody::render);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<ReceivedGift>>>>(m_c, receivedGiftsProviderKey);
    connect(commerceEventsProvider(m_c).get(), &CommerceEvents::giftReceivedStream, this,
            &GiftInboxBody::onGiftReceived);
    render();
}

GiftInboxBody::~GiftInboxBody() = default;

void GiftInboxBody::retry() { receivedGiftsProvider(m_c).invalidate(); }

void GiftInboxBody::render()
{
    const AsyncValue<QList<ReceivedGift>> &state = receivedGiftsProvider(m_c).value();
    if (state.isLoading()) {
        showView(View::Loading);
        return;
    }
    if (state.hasError()) {
        showView(View::Failed);
        return;
    }
    {
        const ScrollKeeper keep(list());
        m_model->setGifts(*state.value);
    }
    showView(m_model->gifts().isEmpty() ? View::Empty : View::List);
}

void GiftInboxBody::onGiftReceived(const GiftReceivedEvent &)
{
    receivedGiftsProvider(m_c).invalidate();
    VeltoToast::show(this, mt::kGiftArrived, std::chrono::milliseconds(kEventNoticeMs));
}

GiftBoxScreen::GiftBoxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_body(new GiftInboxBody(c, this))
{
    setAccessibleName(mt::kGiftBox);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(mt::kGiftBox, this);
    QPointer<NavigatorModel> navigator(&nav);
    const auto back = [navigator] {
        if (navigator)
            navigator->pop();
    };
    bar->addBackButton(back);
    column->addWidget(bar);
    column->addWidget(m_body, 1);
    bindMarketBackKeys(this, back);
}

} // namespace velto
