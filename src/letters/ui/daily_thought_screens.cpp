#include "letters/ui/daily_thought_screens.h"

#include "calls/ui/report_sheet.h"
#include "calls/ui/server_encrypted_banner.h"
#include "core/failure_text.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

DailyThoughtComposeScreen::DailyThoughtComposeScreen(AppContainer &c, NavigatorModel &nav, bool quotaUsed,
                                                     QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(dailyThoughtsApiServiceProvider(c)), m_quotaUsed(quotaUsed)
{
    setAccessibleName(lt::thoughtTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::thoughtTitle(), lt::cancel(), [this] { m_nav.pop(); }, this));
    outer->addWidget(new ServerEncryptedBanner(this));

    ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    outer->addWidget(body.scroll, 1);
    if (m_quotaUsed) {
        m_notice = themedLabel(lt::thoughtQuotaNotice(), body.content, VeltoTextStyles::bodySm(),
                               &VeltoColors::textSecondary, Qt::AlignHCenter);
        m_notice->setWordWrap(true);
        body.column->addWidget(m_notice);
    }
    const LetterBox box = addLetterBox(body.content, body.column, lt::thoughtHint(), lt::thoughtFieldName(), 4, 120);
    m_field = box.field;
    m_counter = box.counter;
    m_field->setEnabled(!m_quotaUsed);

    m_chips = addTagChips(body.content, body.column, !m_quotaUsed, [this](const QString &tag) { toggleTag(tag); });
    body.column->addStretch(1);

    m_send = addSendBar(this, outer, lt::sendThought());
    connect(m_send, &QPushButton::clicked, this, &DailyThoughtComposeScreen::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &DailyThoughtComposeScreen::refresh);
    bindBackKeys(this, [this] { m_nav.pop(); });
    refresh();
}

bool DailyThoughtComposeScreen::canSend() const
{
    return !m_quotaUsed && !m_sending && m_tag && !m_field->trimmedText().isEmpty();
}

void DailyThoughtComposeScreen::refresh()
{
    m_send->setEnabled(canSend());
    for (QPushButton *chip : m_chips)
        chip->setChecked(m_tag == chip->text());
}

void DailyThoughtComposeScreen::toggleTag(const QString &tag)
{
    if (m_quotaUsed)
        return;
    if (m_tag == tag)
        m_tag.reset();
    else
        m_tag = tag;
    refresh();
}

void DailyThoughtComposeScreen::send()
{
    if (!canSend())
        return;
    m_sending = true;
    m_send->setBusy(true);
    refresh();
    detach(runSend(QPointer(this), m_api, m_field->trimmedText(), *m_tag));
}

QCoro::Task<> DailyThoughtComposeScreen::runSend(QPointer<DailyThoughtComposeScreen> self,
                                                 std::shared_ptr<DailyThoughtsApiService> api, QString body,
                                                 QString tag)
{
    QString failure;
    try {
        co_await api->send(body, tag);
        if (!self)
            co_return;
        VeltoToast::showNotice(self, lt::thoughtSent(), 2s);
        self->m_nav.pop();
        co_return;
    } catch (const std::exception &) {
        // The service refuses a second thought of the day with 429.
        failure = failureText(std::current_exception(),
                              {.other = lt::thoughtSendFailed(), .tooMany = lt::thoughtDailyLimit()});
    }
    if (!self)
        co_return;
    self->m_sending = false;
    self->m_send->setBusy(false);
    self->refresh();
    VeltoToast::show(self, failure);
}

QVariant PoolThoughtModel::roleData(const PoolThought &t, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return t.senderHandle + QStringLiteral(", ") + t.tag + QStringLiteral(". ") + t.body +
               (t.didResonate ? QStringLiteral(". ") + lt::resonated() : QString());
    return {};
}

namespace {

constexpr ThoughtAction kThoughtActions[] = {ThoughtAction::resonate, ThoughtAction::reply, ThoughtAction::report};

QString thoughtActionLabel(ThoughtAction action, bool resonated)
{
    switch (action) {
    case ThoughtAction::resonate:
        return resonated ? lt::resonated() : lt::resonate();
    case ThoughtAction::reply:
        return lt::replyAction();
    case ThoughtAction::report:
        return lt::report();
    }
    return {};
}

// The quoted body as the card wraps it in `width`.
QRect thoughtBodyRect(const QRect &card, const QFontMetrics &fm, const QString &body)
{
    const QRect inner = card.adjusted(PoolThoughtDelegate::kPadding, 12, -PoolThoughtDelegate::kPadding, 0);
    const QRect bound = fm.boundingRect(QRect(0, 0, inner.width(), 10000), Qt::TextWordWrap,
                                        QStringLiteral("\"") + body + QStringLiteral("\""));
    return {inner.left(), inner.top() + 28, inner.width(), bound.height()};
}

} // namespace

QRect PoolThoughtDelegate::actionRect(const QRect &rect, ThoughtAction action)
{
    const QRect card = rect.adjusted(kInset, 0, -kInset, -kGap);
    const int width = (card.width() - 2 * kPadding - 2 * 8) / 3;
    const int i = int(action);
    return {card.left() + kPadding + i * (width + 8), card.bottom() - 12 - kActionHeight + 1, width, kActionHeight};
}

void PoolThoughtDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PoolThought thought = index.data(PoolThoughtModel::ThoughtRole).value<PoolThought>();
    const VeltoColors &colors = veltoColors();
    const bool current = option.state & QStyle::State_HasFocus;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kInset, 0, -kInset, -kGap);
    p->setPen(QPen(current ? colors.accent : colors.border, 1));
    p->setBrush(colors.surface);
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRect inner = card.adjusted(kPadding, 12, -kPadding, -12);
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRect(inner.left(), inner.top(), inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                thought.senderHandle);
    p->drawText(QRect(inner.left(), inner.top(), inner.width(), 20), Qt::AlignRight | Qt::AlignVCenter, thought.tag);
    p->setFont(VeltoTextStyles::bodyMd().font());
    p->setPen(colors.textPrimary);
    p->drawText(thoughtBodyRect(card, p->fontMetrics(), thought.body), Qt::TextWordWrap,
                QStringLiteral("\"") + thought.body + QStringLiteral("\""));
    p->setFont(VeltoTextStyles::labelMd().font());
    for (ThoughtAction action : kThoughtActions) {
        const QRect r = actionRect(option.rect, action);
        const bool off = action == ThoughtAction::resonate && thought.didResonate;
        const bool filled = action == ThoughtAction::reply;
        p->setPen(action == ThoughtAction::report ? Qt::NoPen : QPen(filled ? colors.accent : colors.border, 1));
        p->setBrush(filled ? colors.accent : Qt::transparent);
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (current && action == m_chosen) {
            p->setPen(QPen(colors.accent, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(-2, -2, 2, 2), 10, 10);
        }
        p->setPen(off ? colors.textDisabled : filled ? colors.onAccent : colors.textSecondary);
        p->drawText(r, Qt::AlignCenter, thoughtActionLabel(action, thought.didResonate));
    }
    p->restore();
}

QSize PoolThoughtDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PoolThought thought = index.data(PoolThoughtModel::ThoughtRole).value<PoolThought>();
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const QFontMetrics fm(VeltoTextStyles::bodyMd().font());
    const QRect body = thoughtBodyRect(QRect(0, 0, width, 0).adjusted(kInset, 0, -kInset, 0), fm, thought.body);
    return {width, body.bottom() + 1 + 8 + kActionHeight + 12 + kGap};
}

bool PoolThoughtDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        for (ThoughtAction action : kThoughtActions)
            if (mouse->button() == Qt::LeftButton &&
                actionRect(option.rect, action).contains(mouse->position().toPoint())) {
                m_chosen = action;
                emit triggered(index, action);
                return true;
            }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

DailyThoughtPoolScreen::DailyThoughtPoolScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(dailyThoughtsApiServiceProvider(c)), m_stack(new QStackedWidget(this))
{
    setAccessibleName(lt::thoughtTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::thoughtTitle(), {}, [this] { m_nav.pop(); }, this));
    outer->addWidget(new ServerEncryptedBanner(this));
    outer->addWidget(m_stack, 1);

    m_stack->addWidget(new SkeletonList(4, false, QMargins(16, 16, 16, 16), m_stack));
    m_stack->addWidget(themedLabel(lt::thoughtPoolFailed(), m_stack, VeltoTextStyles::bodyMd(),
                                   &VeltoColors::textSecondary, Qt::AlignCenter));
    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(themedLabel(lt::noThoughtYet(), empty, VeltoTextStyles::bodyMd(),
                                       &VeltoColors::textSecondary, Qt::AlignHCenter));
    emptyColumn->addWidget(themedLabel(lt::thoughtsComeSlowly(), empty, VeltoTextStyles::bodySm(),
                                       &VeltoColors::textTertiary, Qt::AlignHCenter));
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    m_list = new QListView(m_stack);
    m_model = new PoolThoughtModel(m_list);
    m_delegate = new PoolThoughtDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(16, 12, 16, 0);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setAccessibleName(lt::thoughtTitle());
    m_list->installEventFilter(this);
    connect(m_delegate, &PoolThoughtDelegate::triggered, this, &DailyThoughtPoolScreen::trigger);
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list, [self = QPointer(this)]() -> QCoro::Task<> { return load(self, self ? self->m_api : nullptr); }, true);

    bindBackKeys(this, [this] { m_nav.pop(); });
    detach(load(QPointer(this), m_api));
}

void DailyThoughtPoolScreen::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

QCoro::Task<> DailyThoughtPoolScreen::reload() { return load(QPointer(this), m_api); }

QCoro::Task<> DailyThoughtPoolScreen::load(QPointer<DailyThoughtPoolScreen> self,
                                           std::shared_ptr<DailyThoughtsApiService> api)
{
    if (!api)
        co_return;
    try {
        const QList<PoolThought> thoughts = co_await api->fetchPool();
        if (self)
            self->setThoughts(thoughts);
    } catch (const std::exception &) {
        if (self)
            self->showView(View::Failed);
    }
}

void DailyThoughtPoolScreen::setThoughts(const QList<PoolThought> &thoughts)
{
    m_model->setLetters(thoughts);
    showView(thoughts.isEmpty() ? View::Empty : View::List);
}

void DailyThoughtPoolScreen::trigger(const QModelIndex &index, ThoughtAction action)
{
    if (!index.isValid())
        return;
    const PoolThought thought = index.data(PoolThoughtModel::ThoughtRole).value<PoolThought>();
    switch (action) {
    case ThoughtAction::resonate:
        if (!thought.didResonate)
            detach(runResonate(QPointer(this), m_api, thought.id));
        break;
    case ThoughtAction::reply:
        m_nav.push(QStringLiteral("/openchat/thought/reply/") + pathSegment(thought.id), QVariant::fromValue(thought));
        break;
    case ThoughtAction::report:
        // Blocking the anonymous author would call nothing, so it is not offered.
        showReportSheet(
            this, [self = QPointer(this), id = thought.id](const QString &reason, const std::optional<QString> &) {
                if (self)
                    detach(runReport(self, self->m_api, id, reason));
            });
        break;
    }
}

bool DailyThoughtPoolScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Left and Right choose among the current card's actions; Return or Space runs it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int chosen = int(m_delegate->chosen());
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            const int step = key->key() == Qt::Key_Left ? -1 : 1;
            m_delegate->choose(ThoughtAction(std::clamp(chosen + step, 0, 2)));
            m_list->viewport()->update();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
            m_list->currentIndex().isValid()) {
            trigger(m_list->currentIndex(), m_delegate->chosen());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> DailyThoughtPoolScreen::runResonate(QPointer<DailyThoughtPoolScreen> self,
                                                  std::shared_ptr<DailyThoughtsApiService> api, QString thoughtId)
{
    try {
        co_await api->resonate(thoughtId);
    } catch (const std::exception &) {
        if (self)
            VeltoToast::show(self, lt::resonanceFailed(), 4s);
        co_return;
    }
    if (!self)
        co_return;
    VeltoToast::showNotice(self, lt::resonanceSent(), 1500ms);
    co_await load(self, api);
}

QCoro::Task<> DailyThoughtPoolScreen::runReport(QPointer<DailyThoughtPoolScreen> self,
                                                std::shared_ptr<DailyThoughtsApiService> api, QString thoughtId,
                                                QString reason)
{
    try {
        // The reason alone is sent; a typed text stays here.
        co_await api->report(reason, thoughtId);
    } catch (const std::exception &) {
        if (self)
            VeltoToast::show(self, lt::reportFailed(), 4s);
    }
}

namespace {

QCoro::Task<QString> replyToThought(std::shared_ptr<DailyThoughtsApiService> api, QString thoughtId, QString body)
{
    co_return (co_await api->reply(body, thoughtId)).conversationId;
}

} // namespace

DailyThoughtReplyScreen::DailyThoughtReplyScreen(AppContainer &c, NavigatorModel &nav, PoolThought thought,
                                                 QWidget *parent)
    : LetterReplyScreen(
          c, nav, thought.senderHandle, thought.body,
          [api = dailyThoughtsApiServiceProvider(c), id = thought.id](QString body) {
              return replyToThought(api, id, std::move(body));
          },
          lt::thoughtSendFailed(), parent)
{}

} // namespace velto
