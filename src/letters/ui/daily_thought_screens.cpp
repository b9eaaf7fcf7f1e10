#include "letters/ui/daily_thought_screens.h"

#include "calls/ui/report_sheet.h"
#include "calls/ui/server_encrypted_banner.h"
#include "foundation/api_exception.h"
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
#include <QLabel>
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
    } catch (const ApiException &e) {
        // The service refuses a second thought of the day with 429.
        failure = e.status() == 429 ? lt::thoughtDailyLimit() : lt::thoughtSendFailed();
    } catch (const std::exception &) {
        failure = lt::thoughtSendFailed();
    }
    if (!self)
        co_return;
    self->m_sending = false;
    self->m_send->setBusy(false);
    self->refresh();
    VeltoToast::show(self, failure);
}

ThoughtCard::ThoughtCard(const PoolThought &thought, QWidget *parent) : QWidget(parent), m_thought(thought)
{
    setObjectName(QStringLiteral("thoughtCard"));
    setAttribute(Qt::WA_StyledBackground);
    onThemeChanged(this, [this] {
        setStyleSheet(
            QStringLiteral("QWidget#thoughtCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg(veltoColors().surface.name(), veltoColors().border.name()));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addWidget(themedLabel(m_thought.senderHandle, this, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    top->addStretch(1);
    top->addWidget(themedLabel(m_thought.tag, this, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    column->addLayout(top);
    QLabel *body = themedLabel(QStringLiteral("\"") + m_thought.body + QStringLiteral("\""), this,
                               VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    body->setWordWrap(true);
    column->addWidget(body);
    auto *actions = new QHBoxLayout;
    const auto action = [this, actions](const QString &label, const char *variant) {
        auto *b = new QPushButton(label, this);
        setButtonVariant(b, variant);
        b->setAccessibleName(label);
        b->setMinimumHeight(40);
        actions->addWidget(b, 1);
        return b;
    };
    m_resonate = action(m_thought.didResonate ? lt::resonated() : lt::resonate(), "outlined");
    m_resonate->setEnabled(!m_thought.didResonate);
    m_reply = action(lt::replyAction(), "filled");
    m_report = action(lt::report(), "text");
    column->addLayout(actions);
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
    ScrollColumn list = makeScrollColumn(m_stack, QMargins(16, 12, 16, 16), 12);
    m_scroll = list.scroll;
    m_cardsHolder = list.content;
    m_cards = list.column;
    m_cards->addStretch(1);
    m_stack->addWidget(m_scroll);
    m_pull = new VeltoPullToRefresh(
        m_scroll, [self = QPointer(this)]() -> QCoro::Task<> { return load(self, self ? self->m_api : nullptr); },
        true);

    bindBackKeys(this, [this] { m_nav.pop(); });
    detach(load(QPointer(this), m_api));
}

QList<ThoughtCard *> DailyThoughtPoolScreen::cards() const
{
    return m_cardsHolder->findChildren<ThoughtCard *>(Qt::FindDirectChildrenOnly);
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
    for (ThoughtCard *card : cards())
        delete card;
    int at = 0;
    for (const PoolThought &thought : thoughts) {
        auto *card = new ThoughtCard(thought, m_cardsHolder);
        const QString id = thought.id;
        connect(card->resonateButton(), &QPushButton::clicked, this,
                [this, id] { detach(runResonate(QPointer(this), m_api, id)); });
        connect(card->replyButton(), &QPushButton::clicked, this, [this, thought] {
            m_nav.push(QStringLiteral("/openchat/thought/reply/") + pathSegment(thought.id),
                       QVariant::fromValue(thought));
        });
        connect(card->reportButton(), &QPushButton::clicked, this, [this, id] {
            // Blocking the anonymous author would call nothing, so it is not offered.
            showReportSheet(this, [self = QPointer(this), id](const QString &reason, const std::optional<QString> &) {
                if (self)
                    detach(runReport(self, self->m_api, id, reason));
            });
        });
        m_cards->insertWidget(at++, card);
    }
    showView(thoughts.isEmpty() ? View::Empty : View::List);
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
          nav, thought.senderHandle, thought.body,
          [api = dailyThoughtsApiServiceProvider(c), id = thought.id](QString body) {
              return replyToThought(api, id, std::move(body));
          },
          lt::thoughtSendFailed(), parent)
{}

} // namespace velto
