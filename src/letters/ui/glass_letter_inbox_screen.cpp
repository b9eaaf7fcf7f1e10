#include "letters/ui/glass_letter_inbox_screen.h"

#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;

QVariant PoolLetterModel::roleData(const PoolLetter &letter, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return lt::letterCardName(letter.senderHandle, letter.isRead);
    return {};
}

void PoolLetterDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PoolLetter letter = index.data(PoolLetterModel::LetterRole).value<PoolLetter>();
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p->fillPath(shape, option.state & QStyle::State_MouseOver ? colors.surfaceMuted : colors.surface);
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? colors.accent : colors.border, 1));
    p->drawPath(shape);
    if (!letter.isRead) {
        p->setClipPath(shape);
        p->fillRect(QRectF(card.left(), card.top(), 3, card.height()), QColor(0xC9, 0xA0, 0x20));
        p->setClipping(false);
    }
    const QRectF inner = card.adjusted(16, 10, -16, -10);
    const int line = inner.height() / 3;
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left(), inner.top(), inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("✉ ") + letter.senderHandle);
    const QRectF bodyRect(inner.left(), inner.top() + line, inner.width(), line);
    p->setFont(VeltoTextStyles::bodySm().font());
    p->setPen(letter.isRead ? colors.textPrimary : colors.textTertiary);
    const QString body = p->fontMetrics().elidedText(QString(letter.body).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                     Qt::ElideRight, int(bodyRect.width()));
    p->drawText(bodyRect, Qt::AlignLeft | Qt::AlignVCenter, body);
    if (!letter.isRead) {
        // The unread preview is masked by a veil of the card's own colour.
        QLinearGradient veil(bodyRect.topLeft(), bodyRect.topRight());
        QColor c = colors.surface;
        for (const auto &[at, alpha] : {std::pair{0.0, 0.66}, {0.5, 0.38}, {1.0, 0.66}}) {
            c.setAlphaF(alpha);
            veil.setColorAt(at, c);
        }
        p->fillRect(bodyRect, veil);
    }
    p->setPen(colors.textTertiary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                lt::hasDeadline());
    p->restore();
}

QSize PoolLetterDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kHeight + kGap};
}

GlassLetterInboxScreen::GlassLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(glassLettersApiServiceProvider(c)), m_stack(new QStackedWidget(this)),
      m_list(new QListView(this)), m_model(new PoolLetterModel(this))
{
    setAccessibleName(lt::inboxTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget *header = letterHeader(
        lt::inboxTitle(), {}, [this] { m_nav.pop(); }, this);
    addHeaderLink(header, lt::sentShortcut(), [this] { m_nav.push(QStringLiteral("/openchat/letter/sent")); });
    outer->addWidget(header);
    outer->addWidget(m_stack, 1);

    m_stack->addWidget(new SkeletonList(4, false, QMargins(16, 16, 16, 16), m_stack));
    m_stack->addWidget(themedLabel(lt::poolFailed(), m_stack, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary,
                                   Qt::AlignCenter));
    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        themedLabel(lt::allRead(), empty, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    emptyColumn->addWidget(themedLabel(lt::maybeTomorrow(), empty, VeltoTextStyles::bodySm(),
                                       &VeltoColors::textTertiary, Qt::AlignHCenter));
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PoolLetterDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(0);
    m_list->setContentsMargins(16, 12, 16, 0);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(lt::inboxTitle());
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::activated, this, &GlassLetterInboxScreen::open);
    connect(m_list, &QListView::clicked, this, &GlassLetterInboxScreen::open);
    m_stack->addWidget(m_list);
    new VeltoPullToRefresh(
        m_list, [self = QPointer(this)]() -> QCoro::Task<> { return fetch(self, self ? self->m_api : nullptr); }, true);

    bindBackKeys(this, [this] { m_nav.pop(); });
    detach(reload());
}

void GlassLetterInboxScreen::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

QCoro::Task<> GlassLetterInboxScreen::reload()
{
    showView(View::Loading);
    return fetch(QPointer(this), m_api);
}

QCoro::Task<> GlassLetterInboxScreen::fetch(QPointer<GlassLetterInboxScreen> self,
                                            std::shared_ptr<GlassLettersApiService> api)
{
    if (!api)
        co_return;
    try {
        QList<PoolLetter> letters = co_await api->fetchPool();
        if (!self)
            co_return;
        self->m_model->setLetters(std::move(letters));
        self->showView(self->m_model->letters().isEmpty() ? View::Empty : View::List);
    } catch (const std::exception &) {
        // A failed pull keeps the list already shown.
        if (self && self->m_view != View::List)
            self->showView(View::Failed);
    }
}

void GlassLetterInboxScreen::open(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const PoolLetter letter = index.data(PoolLetterModel::LetterRole).value<PoolLetter>();
    m_nav.push(QStringLiteral("/openchat/letter/view/") + pathSegment(letter.id), QVariant::fromValue(letter));
}

} // namespace velto
