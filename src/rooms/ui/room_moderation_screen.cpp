/*
 * Shows a room's moderation page in three tabs: reports, flagged messages and members. Each tab is
 * a scroll area whose widgets are thrown away and rebuilt from the matching RoomState list
 * whenever that list signals a change. The constructor builds the tabs, connects each list's
 * changed signal to its refresh, asks all three lists to reload, and then renders what they hold.
 * Each refresh starts in beginTab, which clears the old widgets and stops at a skeleton or a
 * failure line. After that it builds cards whose buttons start detached coroutines; these call the
 * rooms API and reload the affected list, so the tab rebuilds itself. tabTexts, cardActions and
 * memberMenuButton read back the widgets built last.
 */
#include "rooms/ui/room_moderation_screen.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "rooms/room_state.h"
#include "rooms/ui/room_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace RT = rooms_texts;

namespace {
// Tab indices, in the same order as the tabs array in the constructor adds the pages; reloadTab,
// tabTexts and cardActions compare against these.
enum { kReportsTab, kFlaggedTab, kMembersTab };

// A plain styled frame that holds one report or flagged-message card; the caller gives it a
// layout.
QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}
} // namespace

// For a member with messageCount 12, a non-host gets "메시지 12" and a host gets its role, then " ·
// ", then "메시지 12".
QString moderationMemberSubtitle(const RoomMember &member)
{
    const QString count = QStringLiteral("메시지 ") + QString::number(member.messageCount);
    return member.isHost() ? member.role + QStringLiteral(" · ") + count : count;
}

RoomModerationScreen::RoomModerationScreen(RoomState *state, NavigatorModel *nav, quint64 pageKey, QWidget *parent)
    : QWidget(parent), m_state(state), m_nav(nav), m_pageKey(pageKey)
{
    const QString title = QStringLiteral("모더레이션");
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(title, this);
    bar->addBackButton([this] {
        if (m_nav)
            m_nav->closePage(m_pageKey);
    });
    column->addWidget(bar);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    column->addWidget(m_tabs, 1);
    // The array order becomes the tab order, so it must match the enum above.
    const std::pair<Tab *, QString> tabs[] = {{&m_reports, QStringLiteral("신고 큐")},
                                              {&m_flagged, QStringLiteral("검토 큐")},
                                              {&m_members, QStringLiteral("멤버")}};
    int index = 0;
    for (const auto &[tab, label] : tabs) {
        tab->area = new QScrollArea(m_tabs);
        tab->area->setFrameShape(QFrame::NoFrame);
        tab->area->setWidgetResizable(true);
        tab->area->setAccessibleName(label);
        tab->content = new QWidget(tab->area);
        tab->layout = new QVBoxLayout(tab->content);
        tab->layout->setContentsMargins(16, 12, 16, 12);
        tab->layout->setSpacing(8);
        // The stretch goes in first and stays the last layout item. Every insert uses count() - 1,
        // so items land above it and stay top-aligned, and because it is never put in items it
        // survives each clear.
        tab->layout->addStretch(1);
        tab->area->setWidget(tab->content);
        m_tabs->addTab(tab->area, label);
        // Pulling a tab reloads only that tab, through the captured index. The coroutine returns
        // at once and does not wait for the reload to finish.
        new VeltoPullToRefresh(
            tab->area,
            [this, index]() -> QCoro::Task<> {
                reloadTab(index);
                co_return;
            },
            false);
        ++index;
    }
    // Without a state the tabs are still built, but every refresh returns early, so they stay
    // blank.
    if (state) {
        connect(&state->reports(), &ChangeNotifier::changed, this, &RoomModerationScreen::refreshReports);
        connect(&state->flagged(), &ChangeNotifier::changed, this, &RoomModerationScreen::refreshFlagged);
        connect(&state->members(), &ChangeNotifier::changed, this, &RoomModerationScreen::refreshMembers);
        // Every opening loads the queues afresh.
        state->reports().reload();
        state->flagged().reload();
        state->members().reload();
    }
    // Renders what each list holds right now; the changed signals connected above rebuild the tabs
    // again as the reloads progress.
    refreshReports();
    refreshFlagged();
    refreshMembers();
}

void RoomModerationScreen::reloadTab(int tab)
{
    if (!m_state)
        return;
    // Any index other than reports or flagged reloads members.
    if (tab == kReportsTab)
        m_state->reports().reload();
    else if (tab == kFlaggedTab)
        m_state->flagged().reload();
    else
        m_state->members().reload();
}

// Deletes the tab's previous widgets, which also removes them from the layout. If the list is
// loading, shows a four-row skeleton and returns false. If it has no value, shows the failure text
// 120 px down and returns false. Only a true result lets the caller dereference value().value.
template <class List>
bool RoomModerationScreen::beginTab(Tab &tab, List &list, const QString &failure)
{
    qDeleteAll(tab.items);
    tab.items.clear();
    const auto &v = list.value();
    if (v.isLoading()) {
        auto *skeleton = new SkeletonList(4, false, QMargins(0, 0, 0, 0), tab.content);
        tab.layout->insertWidget(tab.layout->count() - 1, skeleton);
        tab.items.append(skeleton);
        return false;
    }
    if (!v.hasValue()) {
        addLine(tab, failure, false, 120);
        return false;
    }
    return true;
}

// muted chooses the tertiary text colour instead of the secondary one, and top is the label's top
// margin in pixels. Each line is recorded in items so the next beginTab deletes it.
QLabel *RoomModerationScreen::addLine(Tab &tab, const QString &text, bool muted, int top)
{
    QLabel *line = themedLabel(text, tab.content, VeltoTextStyles::bodyMd(),
                               muted ? &VeltoColors::textTertiary : &VeltoColors::textSecondary, Qt::AlignCenter);
    line->setContentsMargins(0, top, 0, 0);
    tab.layout->insertWidget(tab.layout->count() - 1, line);
    tab.items.append(line);
    return line;
}

void RoomModerationScreen::refreshReports()
{
    if (!m_state || !beginTab(m_reports, m_state->reports(), QStringLiteral("신고 목록을 불러오지 못했어요.")))
        return;
    const QList<RoomReport> &reports = *m_state->reports().value().value;
    if (reports.isEmpty()) {
        addLine(m_reports, QStringLiteral("대기 중인 신고가 없어요."), true, 120);
        return;
    }
    // One card per report: the reason, the detail when it is present and not empty, the submission
    // time, and three status chips.
    for (const RoomReport &r : reports) {
        QFrame *box = card(m_reports.content);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(12, 12, 12, 12);
        l->setSpacing(4);
        l->addWidget(themedLabel(r.reason, box, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
        if (r.reasonDetail && !r.reasonDetail->isEmpty())
            l->addWidget(themedLabel(*r.reasonDetail, box, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        l->addWidget(themedLabel(QStringLiteral("신고 시각 ") + r.submittedAt, box, VeltoTextStyles::bodyXs(),
                                 &VeltoColors::textTertiary));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        // Each entry pairs a Korean label with the Latin-1 action value that actOnReport sends,
        // plus the button style.
        const std::tuple<const char *, const char *, VeltoButtonKind> actions[] = {
            {"검토함", "reviewed", VeltoButtonKind::Outlined},
            {"조치함", "actioned", VeltoButtonKind::Filled},
            {"기각", "dismissed", VeltoButtonKind::Outlined}};
        for (const auto &[label, value, kind] : actions) {
            QPushButton *chip = veltoButton(kind, QString::fromUtf8(label), box);
            // The report id and the value are copied into the lambda. The handler therefore
            // depends only on its own captures and not on the RoomReport it was built from.
            connect(chip, &QPushButton::clicked, this,
                    [this, id = r.reportId, value = QString::fromLatin1(value)] { actOnReport(id, value); });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        l->addLayout(chips);
        m_reports.layout->insertWidget(m_reports.layout->count() - 1, box);
        m_reports.items.append(box);
    }
}

void RoomModerationScreen::refreshFlagged()
{
    if (!m_state || !beginTab(m_flagged, m_state->flagged(), QStringLiteral("검토 큐를 불러오지 못했어요.")))
        return;
    // The notice is added before the empty check, so it shows in both cases and is always items[0]
    // after a successful beginTab. cardActions depends on this.
    QLabel *notice =
        themedLabel(QStringLiteral("자동 매칭된 메시지는 자동으로 삭제되지 않아요. 직접 검토 후 결정합니다."),
                    m_flagged.content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    notice->setWordWrap(true);
    notice->setContentsMargins(12, 12, 12, 12);
    notice->setAutoFillBackground(true);
    QPalette pal = notice->palette();
    pal.setColor(QPalette::Window, veltoColors().surfaceMuted);
    notice->setPalette(pal);
    m_flagged.layout->insertWidget(m_flagged.layout->count() - 1, notice);
    m_flagged.items.append(notice);
    const QList<FlaggedMessage> &items = *m_state->flagged().value().value;
    if (items.isEmpty()) {
        // Uses a smaller top margin than the other tabs' empty lines, because the notice already
        // sits above it.
        addLine(m_flagged, QStringLiteral("검토할 항목이 없어요."), true, 32);
        return;
    }
    for (const FlaggedMessage &f : items) {
        QFrame *box = card(m_flagged.content);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(12, 12, 12, 12);
        l->setSpacing(2);
        l->addWidget(themedLabel(QStringLiteral("규칙: ") + f.ruleCode, box, VeltoTextStyles::titleSm(),
                                 &VeltoColors::textPrimary));
        if (f.matchedTerms && !f.matchedTerms->isEmpty())
            l->addWidget(themedLabel(QStringLiteral("매칭: ") + *f.matchedTerms, box, VeltoTextStyles::bodySm(),
                                     &VeltoColors::textSecondary));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        QPushButton *keep = veltoButton(VeltoButtonKind::Outlined, QStringLiteral("유지(오탐)"), box);
        QPushButton *remove = veltoButton(VeltoButtonKind::Text, QStringLiteral("내리기"), box);
        // The whole FlaggedMessage is copied into the lambda, because resolveFlagged takes the
        // record and not only an id.
        connect(keep, &QPushButton::clicked, this, [this, f] { actOnFlagged(f, QStringLiteral("kept")); });
        connect(remove, &QPushButton::clicked, this, [this, f] { actOnFlagged(f, QStringLiteral("removed")); });
        chips->addWidget(keep);
        chips->addWidget(remove);
        chips->addStretch(1);
        l->addSpacing(6);
        l->addLayout(chips);
        m_flagged.layout->insertWidget(m_flagged.layout->count() - 1, box);
        m_flagged.items.append(box);
    }
}

void RoomModerationScreen::refreshMembers()
{
    if (!m_state || !beginTab(m_members, m_state->members(), QStringLiteral("멤버 목록을 불러오지 못했어요.")))
        return;
    const QList<RoomMember> &members = *m_state->members().value().value;
    if (members.isEmpty()) {
        addLine(m_members, QStringLiteral("멤버가 없어요."), true, 120);
        return;
    }
    for (const RoomMember &m : members) {
        auto *row = new QWidget(m_members.content);
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 8, 0, 8);
        auto *texts = new QVBoxLayout;
        texts->addWidget(themedLabel(m.displayName(), row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        texts->addWidget(
            themedLabel(moderationMemberSubtitle(m), row, VeltoTextStyles::bodyXs(), &VeltoColors::textSecondary));
        rl->addLayout(texts, 1);
        // No actions on hosts or on my own row.
        if (!m.isHost() && !m.isSelf) {
            auto *more = new QToolButton(row);
            more->setText(QStringLiteral("⋯"));
            more->setToolTip(m.displayName());
            more->setAccessibleName(RT::menuHosts + QStringLiteral(" ") + m.displayName());
            more->setFocusPolicy(Qt::StrongFocus);
            more->setPopupMode(QToolButton::InstantPopup);
            // The menu is a child of the button. Each entry calls actOnMember with its action
            // value first and the member's spaceId second.
            auto *menu = new QMenu(more);
            const std::pair<const char *, const char *> actions[] = {
                {"경고", "warn"}, {"음소거 (10분)", "mute"}, {"내보내기", "kick"}, {"차단", "ban"}};
            for (const auto &[label, value] : actions)
                menu->addAction(QString::fromUtf8(label), this,
                                [this, id = m.spaceId, value = QString::fromLatin1(value)] { actOnMember(value, id); });
            more->setMenu(menu);
            rl->addWidget(more);
        }
        m_members.layout->insertWidget(m_members.layout->count() - 1, row);
        m_members.items.append(row);
    }
}

void RoomModerationScreen::showFailure(std::exception_ptr failure)
{
    // Shows the shared failure prefix followed by the error's text for 4 seconds.
    VeltoToast::show(this, RT::actionFailed + errorText(failure), std::chrono::milliseconds(4000));
}

void RoomModerationScreen::actOnReport(const QString &reportId, const QString &action)
{
    // A lambda coroutine with no captures: its arguments are copied into the coroutine frame,
    // whereas captures would live in the temporary lambda object and go with it. QPointer lets the
    // screen or the state be destroyed while the call is awaited.
    detach([](QPointer<RoomModerationScreen> self, QPointer<RoomState> state, QString id,
              QString action) -> QCoro::Task<> {
        try {
            const std::shared_ptr<RoomsApiService> api = state->api();
            co_await api->actOnReport(state->roomId(), id, action);
            // Checked again after the await because the state may be gone by then. Reloading fires
            // changed, which rebuilds the reports tab, so the handled report leaves the list only
            // if the server drops it.
            if (state)
                state->reports().reload();
        } catch (...) {
            if (self)
                self->showFailure(std::current_exception());
        }
    }(this, m_state, reportId, action));
}

void RoomModerationScreen::actOnFlagged(const FlaggedMessage &flagged, const QString &action)
{
    detach([](QPointer<RoomModerationScreen> self, QPointer<RoomState> state, FlaggedMessage f,
              QString action) -> QCoro::Task<> {
        try {
            // Resolution goes through RoomState rather than the API directly. On success only the
            // flagged list reloads, and no success toast is shown.
            co_await state->resolveFlagged(f, action);
            if (state)
                state->flagged().reload();
        } catch (...) {
            if (self)
                self->showFailure(std::current_exception());
        }
    }(this, m_state, flagged, action));
}

void RoomModerationScreen::actOnMember(const QString &action, const QString &spaceId)
{
    detach([](QPointer<RoomModerationScreen> self, QPointer<RoomState> state, QString action,
              QString spaceId) -> QCoro::Task<> {
        try {
            const std::shared_ptr<RoomsApiService> api = state->api();
            const QString roomId = state->roomId();
            // An unknown action value returns without an API call, a reload or a toast.
            if (action == QLatin1String("warn"))
                co_await api->warnMember(roomId, spaceId);
            else if (action == QLatin1String("mute"))
                co_await api->muteMember(roomId, spaceId);
            else if (action == QLatin1String("kick"))
                co_await api->kickMember(roomId, spaceId);
            else if (action == QLatin1String("ban"))
                co_await api->banMember(roomId, spaceId);
            else
                co_return;
            // After a successful member action both the state and the screen are checked again.
            // The member list reloads and a 4-second "done" toast appears, which the report and
            // flagged handlers do not show.
            if (state)
                state->members().reload();
            if (self)
                VeltoToast::show(self, RT::actionDone, std::chrono::milliseconds(4000));
        } catch (...) {
            if (self)
                self->showFailure(std::current_exception());
        }
    }(this, m_state, action, spaceId));
}

// A plain label contributes its own text. Any other item, such as a card or a member row,
// contributes the texts of all its child labels joined by newlines, in findChildren order.
QStringList RoomModerationScreen::tabTexts(int tab) const
{
    // Any index other than reports or flagged reads the members tab.
    const Tab &t = tab == kReportsTab ? m_reports : tab == kFlaggedTab ? m_flagged : m_members;
    QStringList out;
    for (QWidget *item : t.items) {
        if (auto *label = qobject_cast<QLabel *>(item)) {
            out << label->text();
            continue;
        }
        QStringList parts;
        for (QLabel *l : item->findChildren<QLabel *>())
            parts << l->text();
        out << parts.join(QLatin1Char('\n'));
    }
    return out;
}

QList<QPushButton *> RoomModerationScreen::cardActions(int tab, int index) const
{
    // Only the reports and flagged tabs have cards; any other tab index reads the flagged tab.
    const Tab &t = tab == kReportsTab ? m_reports : m_flagged;
    // The flagged tab's first item is its notice.
    const int at = tab == kFlaggedTab ? index + 1 : index;
    // An index outside the built items gives an empty list rather than failing.
    if (at < 0 || at >= t.items.size())
        return {};
    // For a report card this returns its three chips; for a flagged card it returns keep and
    // remove.
    return t.items[at]->findChildren<QPushButton *>();
}

QToolButton *RoomModerationScreen::memberMenuButton(int index) const
{
    // Out-of-range indices give null. So do host rows, the user's own row and the empty-state
    // label, since none of them has a tool button.
    if (index < 0 || index >= m_members.items.size())
        return nullptr;
    return m_members.items[index]->findChild<QToolButton *>();
}

void RoomModerationScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the page the same way the back button does. If the navigator is gone, Escape
    // falls through to the base handler like any other key.
    if (event->key() == Qt::Key_Escape && m_nav) {
        m_nav->closePage(m_pageKey);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velto
