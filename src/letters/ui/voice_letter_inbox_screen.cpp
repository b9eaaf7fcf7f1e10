#include "letters/ui/voice_letter_inbox_screen.h"

#include "calls/ui/server_encrypted_banner.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;

QVariant PoolVoiceLetterModel::roleData(const PoolVoiceLetter &letter, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return lt::voiceCardName(letter.senderHandle);
    return {};
}

void PoolVoiceLetterDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PoolVoiceLetter letter = index.data(PoolVoiceLetterModel::LetterRole).value<PoolVoiceLetter>();
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p->fillPath(shape, option.state & QStyle::State_MouseOver ? colors.surfaceMuted : colors.surface);
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? colors.accent : colors.border, 1));
    p->drawPath(shape);
    p->setClipPath(shape);
    p->fillRect(QRectF(card.left(), card.top(), 3, card.height()), colors.accent);
    p->setClipping(false);
    const QRectF inner = card.adjusted(12, 12, -16, -12);
    const qreal line = inner.height() / 3;
    paintMicrophone(*p, QRectF(inner.left(), inner.top() + (line - 16) / 2, 16, 16), colors.textSecondary);
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left() + 24, inner.top(), inner.width() - 24, line), Qt::AlignLeft | Qt::AlignVCenter,
                letter.senderHandle);
    p->setPen(colors.textPrimary);
    p->setFont(VeltoTextStyles::bodySm().font());
    const QRectF lengthRect(inner.left(), inner.top() + line, inner.width(), line);
    p->drawText(
        lengthRect, Qt::AlignLeft | Qt::AlignVCenter,
        p->fontMetrics().elidedText(lt::voiceLetterLength(letter.durationMs), Qt::ElideRight, int(lengthRect.width())));
    p->setPen(colors.textTertiary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                lt::hasDeadline());
    p->restore();
}

QSize PoolVoiceLetterDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kHeight + kGap};
}

VoiceLetterInboxScreen::VoiceLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(voiceLettersApiServiceProvider(c)), m_stack(new QStackedWidget(this)),
      m_list(new QListView(this)), m_model(new PoolVoiceLetterModel(this))
{
    setAccessibleName(lt::voiceInboxTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::voiceInboxTitle(), {}, [this] { m_nav.pop(); }, this));
    outer->addWidget(new ServerEncryptedBanner(this));
    outer->addWidget(m_stack, 1);

    m_stack->addWidget(new SkeletonList(4, false, QMargins(16, 12, 16, 12), m_stack));
    m_stack->addWidget(themedLabel(lt::voicePoolFailed(), m_stack, VeltoTextStyles::bodyMd(),
                                   &VeltoColors::textSecondary, Qt::AlignCenter));
    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(32, 32, 32, 32);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        themedLabel(lt::noVoiceYet(), empty, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    emptyColumn->addSpacing(8);
    emptyColumn->addWidget(themedLabel(lt::voiceMaybeTomorrow(), empty, VeltoTextStyles::bodySm(),
                                       &VeltoColors::textTertiary, Qt::AlignHCenter));
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PoolVoiceLetterDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(16, 12, 16, 0);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(lt::voiceInboxTitle());
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::activated, this, &VoiceLetterInboxScreen::open);
    connect(m_list, &QListView::clicked, this, &VoiceLetterInboxScreen::open);
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list, [self = QPointer(this)]() -> QCoro::Task<> { return fetch(self, self ? self->m_api : nullptr); }, true);

    // A delivered letter may be ours to hear: fetch the pool again.
    const std::shared_ptr<LetterEvents> events = letterEventsProvider(c);
    connect(events.get(), &LetterEvents::voiceLetterDeliveredStream, this,
            [this] { detach(fetch(QPointer(this), m_api)); });
    bindBackKeys(this, [this] { m_nav.pop(); });
    detach(reload());
}

void VoiceLetterInboxScreen::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

QCoro::Task<> VoiceLetterInboxScreen::reload() { return fetch(QPointer(this), m_api); }

QCoro::Task<> VoiceLetterInboxScreen::fetch(QPointer<VoiceLetterInboxScreen> self,
                                            std::shared_ptr<VoiceLettersApiService> api)
{
    if (!api)
        co_return;
    try {
        QList<PoolVoiceLetter> letters = co_await api->getPool();
        if (!self)
            co_return;
        self->m_model->setLetters(std::move(letters));
        self->showView(self->m_model->letters().isEmpty() ? View::Empty : View::List);
    } catch (const std::exception &) {
        // Also over earlier content: what is shown may no longer be in the pool.
        if (self)
            self->showView(View::Failed);
    }
}

void VoiceLetterInboxScreen::open(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const PoolVoiceLetter letter = index.data(PoolVoiceLetterModel::LetterRole).value<PoolVoiceLetter>();
    m_nav.push(QStringLiteral("/openchat/voice-letter/view/") + pathSegment(letter.letterId),
               QVariant::fromValue(letter));
}

} // namespace velto
