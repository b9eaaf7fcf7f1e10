/*
 * Draws and drives a room's poll interface: option rows paint their own share bars, a card builds
 * its rows in batches and sends votes or a close request through RoomState, the list sheet
 * rebuilds every card whenever the state's poll or member list changes, and the create sheet
 * collects a question and 2 to 20 option fields before asking the state to create the poll. Each
 * service call runs as a detached coroutine holding QPointer guards, so a widget deleted while a
 * call is pending is not touched afterwards. Nothing updates locally on success: new results
 * arrive through the state's lists, and failures appear as toasts.
 */
#include "rooms/ui/room_polls.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "rooms/room_state.h"
#include "rooms/ui/room_sheets.h"
#include "rooms/ui/room_texts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velto {

namespace {
const QString kPolls = QStringLiteral("투표");
const QString kCreatePoll = QStringLiteral("투표 만들기");

// A plain horizontal rule placed under the sheet headers; the caller's layout takes it over.
QFrame *hairline(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Every toast in this file is anchored to a window and stays for four seconds.
void notify(QWidget *anchor, const QString &text) { VeltoToast::show(anchor, text, std::chrono::milliseconds(4000)); }
} // namespace

// Doubling both sides gives rounding in integers: 29 votes of 200 voters gives (5800 + 200) / 400
// = 15, since 14.5 rounds up; 1 of 3 gives 203 / 6 = 33.
int pollPercent(qint64 votes, qint64 voters)
{
    // A zero or negative count on either side gives 0, which also keeps the division below from
    // dividing by zero.
    if (voters <= 0 || votes <= 0)
        return 0;
    // votes * 100 / voters, halves up, in whole numbers: no 14.4999… for 14.5.
    return int((votes * 200 + voters) / (2 * voters));
}

QStringList pollChoiceAfterTap(const PollOut &poll, const QString &optionId)
{
    // On a single-choice poll a tap replaces the whole choice, even when that option is already
    // the member's vote.
    if (!poll.multiChoice)
        return {optionId};
    // Toggles against the votes the service last reported, not against taps made since; removing
    // the only vote yields an empty list, which vote() drops without sending.
    QStringList choice = poll.myVotes;
    if (choice.contains(optionId))
        choice.removeAll(optionId);
    else
        choice.append(optionId);
    return choice;
}

// ---- option row ----------------------------------------------------------------

PollOptionRow::PollOptionRow(const PollOption &option, qint64 voters, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_option(option), m_voters(voters), m_selected(selected)
{
    // Strong focus makes each row reachable by Tab as well as by click.
    setFocusPolicy(Qt::StrongFocus);
    // Selection is fixed by the constructor's `selected` flag, not by toggling: a click only emits
    // clicked, and the card decides what to send.
    setCheckable(false);
    // A screen reader reads the name and often nothing else: the share, the count and
    // the member's own choice belong in it, as the row shows them.
    setAccessibleName(option.text + QStringLiteral(", ") + percentText() + QStringLiteral(", ") +
                      QString::number(option.voteCount) + QStringLiteral("표") +
                      (selected ? QStringLiteral(", 선택함") : QString()));
    setCursor(Qt::PointingHandCursor);
}

QString PollOptionRow::percentText() const
{
    // The share is measured against voters, so on a multi-choice poll the rows' percentages can
    // add up to more than 100.
    return QString::number(pollPercent(m_option.voteCount, m_voters)) + QLatin1Char('%');
}

// Height is one text line plus 12 px padding above and below, an 8 px gap and the 3 px bar,
// matching the geometry paintEvent uses.
QSize PollOptionRow::sizeHint() const { return {240, fontMetrics().height() + 12 * 2 + 8 + 3}; }

void PollOptionRow::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts 1 px strokes on pixel centres so the outline is not clipped at the
    // widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Selected rows get a tinted fill with a 3 px accent strip on the left; other rows get only a
    // border.
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentSubtle);
        p.drawRoundedRect(box, 4, 4);
        p.setBrush(c.accent);
        p.drawRect(QRectF(box.left(), box.top(), 3, box.height()));
    } else {
        p.setPen(QPen(c.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
    }
    // The focus ring sits one pixel further in, so it is drawn inside the outline rather than over
    // it.
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
    // The 12 px inset matches the padding counted in sizeHint.
    const QRect inner = rect().adjusted(12, 12, -12, -12);
    const QFontMetrics fm = fontMetrics();
    const QString count = QString::number(m_option.voteCount);
    const QString percent = percentText();
    // Laid out from the right: the count at the right edge, the percentage 8 px before it, and the
    // option text in what remains.
    const int countW = fm.horizontalAdvance(count);
    const int percentW = fm.horizontalAdvance(percent);
    const QRect textRow(inner.left(), inner.top(), inner.width(), fm.height());
    p.setPen(c.textTertiary);
    p.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, count);
    p.setPen(m_selected ? c.accent : c.textSecondary);
    p.drawText(textRow.adjusted(0, 0, -(countW + 8), 0), Qt::AlignRight | Qt::AlignVCenter, percent);
    p.setPen(c.textPrimary);
    // The text area loses both widths and two 8 px gaps; long option text is elided rather than
    // overlapping the numbers.
    const QRect textRect = textRow.adjusted(0, 0, -(countW + percentW + 16), 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_option.text, Qt::ElideRight, textRect.width()));
    // The 3 px track sits 8 px below the text row and spans the full inner width.
    const QRectF track(inner.left(), textRow.bottom() + 8, inner.width(), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceMuted);
    p.drawRect(track);
    // Clamped to 1, so a vote count above the voter count never draws past the track; with no
    // voters the bar stays empty.
    const double share = m_voters > 0 ? std::min(1.0, double(m_option.voteCount) / double(m_voters)) : 0.0;
    p.setBrush(m_selected ? c.accent : c.border);
    p.drawRect(QRectF(track.left(), track.top(), track.width() * share, track.height()));
}

// ---- card ----------------------------------------------------------------------

PollCard::PollCard(RoomState *state, PollOut poll, QWidget *parent)
    : QWidget(parent), m_state(state), m_poll(std::move(poll))
{
    setAccessibleName(m_poll.question);
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(16, 12, 16, 12);
    card->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(themedLabel(QStringLiteral("📊"), this, VeltoTextStyles::bodySm(), &VeltoColors::accent));
    QLabel *question = themedLabel(m_poll.question, this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary);
    question->setWordWrap(true);
    head->addWidget(question, 1);
    if (m_poll.isClosed)
        head->addWidget(
            themedLabel(QStringLiteral("마감됨"), this, VeltoTextStyles::labelMd(), &VeltoColors::textTertiary));
    card->addLayout(head);
    // The multiple-choice hint appears only while the poll is open, since closed rows are
    // disabled.
    if (m_poll.multiChoice && !m_poll.isClosed)
        card->addWidget(themedLabel(QStringLiteral("복수 선택 가능"), this, VeltoTextStyles::bodyXs(),
                                    &VeltoColors::textSecondary));
    // Rows go into their own layout so that later batches from showMoreOptions land above the "더
    // 보기" button added after it.
    m_options = new QVBoxLayout;
    m_options->setContentsMargins(0, 0, 0, 0);
    m_options->setSpacing(6);
    card->addLayout(m_options);
    m_more = new QPushButton(QStringLiteral("더 보기"), this);
    setButtonVariant(m_more, "text");
    m_more->setAccessibleName(QStringLiteral("선택지 더 보기"));
    connect(m_more, &QPushButton::clicked, this, &PollCard::showMoreOptions);
    card->addWidget(m_more, 0, Qt::AlignLeft);
    // The first batch is built here, after m_more exists, because showMoreOptions sets that
    // button's visibility and tab order.
    showMoreOptions();
    auto *foot = new QHBoxLayout;
    // The footer counts voters (totalVoters), not votes.
    m_footer = themedLabel(QStringLiteral("총 ") + QString::number(m_poll.totalVoters) + QStringLiteral("명 참여"),
                           this, VeltoTextStyles::bodyXs(), &VeltoColors::textSecondary);
    foot->addWidget(m_footer, 1);
    // Whether the close button exists is decided once at construction; a change in my role reaches
    // the card only because PollsSheet rebuilds every card when the member list changes.
    if (!m_poll.isClosed && state && state->canClose(m_poll)) {
        m_close = new QPushButton(QStringLiteral("마감"), this);
        setButtonVariant(m_close, "text");
        m_close->setAccessibleName(QStringLiteral("마감"));
        connect(m_close, &QPushButton::clicked, this, &PollCard::askToClose);
        foot->addWidget(m_close);
    }
    card->addLayout(foot);
}

void PollCard::showMoreOptions()
{
    // Adds at most kOptionsShown rows per call: with 45 options and 20 rows shown, end = min(45,
    // 40) = 40, rows 20 to 39 are added, and 5 remain.
    const qsizetype end = std::min<qsizetype>(m_poll.options.size(), m_rows.size() + kOptionsShown);
    for (qsizetype i = m_rows.size(); i < end; ++i) {
        const PollOption &o = m_poll.options[i];
        // A row's share and selection are fixed when it is made; after a vote it only changes once
        // the state's list changes and the sheet rebuilds the card.
        auto *row = new PollOptionRow(o, m_poll.totalVoters, m_poll.myVotes.contains(o.optionId), this);
        // A closed poll's rows do not react.
        row->setEnabled(!m_poll.isClosed);
        // The option id is copied into the lambda, so the slot does not depend on the PollOption
        // still existing.
        connect(row, &QAbstractButton::clicked, this, [this, id = o.optionId] { vote(id); });
        m_options->addWidget(row);
        // Rows added later still come before "더 보기" and "마감" on the way with Tab.
        if (!m_rows.isEmpty())
            setTabOrder(m_rows.last(), row);
        m_rows.append(row);
    }
    // Keeps "더 보기" directly after the last row in Tab order, whatever batch was just added.
    if (!m_rows.isEmpty())
        setTabOrder(m_rows.last(), m_more);
    // Drives both whether "더 보기" is shown and the remaining count read to screen readers.
    const qsizetype left = m_poll.options.size() - m_rows.size();
    m_more->setVisible(left > 0);
    m_more->setAccessibleDescription(QStringLiteral("남은 선택지 ") + QString::number(left) + QStringLiteral("개"));
}

void PollCard::vote(const QString &optionId)
{
    // On a closed poll, or once the state is gone, nothing is sent.
    if (m_poll.isClosed || !m_state)
        return;
    const QStringList choice = pollChoiceAfterTap(m_poll, optionId);
    // An empty choice (untapping a multi-choice poll's last vote) is not sent.
    if (choice.isEmpty())
        return;
    // The window is captured as a QPointer because the toast after the await needs a window that
    // may have closed by then.
    QPointer<QWidget> anchor = window();
    // Arguments are passed by value into the coroutine because the card can be deleted before the
    // call returns; the result itself arrives through the state's poll list.
    detach([](QPointer<PollCard> self, QPointer<RoomState> state, QPointer<QWidget> anchor, QString pollId,
              QStringList choice) -> QCoro::Task<> {
        try {
            co_await state->vote(pollId, choice);
        } catch (...) {
            // A failure is reported only while both the card and its window still exist.
            if (self && anchor)
                notify(anchor, QStringLiteral("투표 실패: ") + errorText(std::current_exception()));
        }
    }(this, m_state, anchor, m_poll.pollId, choice));
}

void PollCard::askToClose()
{
    QPointer<QWidget> anchor = window();
    detach([](QPointer<PollCard> self, QPointer<RoomState> state, QPointer<QWidget> anchor,
              QString pollId) -> QCoro::Task<> {
        // The confirmation dialog is answered before any request; closing needs an explicit "마감"
        // tap.
        const bool yes = co_await VeltoAlertDialog::askMessage(
            self, QStringLiteral("투표 마감"), QStringLiteral("이 투표를 지금 마감하시겠습니까?"), rooms_texts::cancel,
            QStringLiteral("마감"), VeltoAlertDialog::Tone::Danger);
        // A cancelled dialog, or a state gone while it was open, ends without contacting the
        // service.
        if (!yes || !state)
            co_return;
        try {
            co_await state->closePoll(pollId);
        } catch (...) {
            if (self && anchor)
                notify(anchor, QStringLiteral("마감 실패: ") + errorText(std::current_exception()));
        }
    }(this, m_state, anchor, m_poll.pollId));
}

// ---- polls sheet ---------------------------------------------------------------

PollsSheet::PollsSheet(RoomState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 8, 0);
    head->addWidget(themedLabel(kPolls, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary), 1);
    m_create = new QPushButton(QStringLiteral("+ ") + kCreatePoll, this);
    setButtonVariant(m_create, "text");
    m_create->setAccessibleName(kCreatePoll);
    connect(m_create, &QPushButton::clicked, this, &PollsSheet::createRequested);
    head->addWidget(m_create);
    column->addLayout(head);
    column->addWidget(hairline(this));
    // The pane shows its own loading, failure and empty states with the two texts given here; the
    // sheet only supplies the cards.
    m_pane =
        new RoomListPane(4, QStringLiteral("투표를 불러오지 못했어요."), QStringLiteral("아직 투표가 없어요."), this);
    column->addWidget(m_pane, 1);
    // Any change to the poll list rebuilds all cards through refresh.
    connect(&state->polls(), &ChangeNotifier::changed, this, &PollsSheet::refresh);
    // My role decides who may close: it comes with the member list.
    connect(&state->members(), &ChangeNotifier::changed, this, &PollsSheet::refresh);
    refresh();
}

QString PollsSheet::showing() const { return m_pane->showing(); }

QList<PollCard *> PollsSheet::cards() const
{
    QList<PollCard *> out;
    // The static_cast relies on refresh being the only code that adds rows, and it adds only
    // PollCards.
    for (QWidget *row : m_pane->rows())
        out << static_cast<PollCard *>(row);
    return out;
}

void PollsSheet::refresh()
{
    // Cards are added only when follow accepts the current value; the dereference below relies on
    // that answer being true.
    if (!m_state || !m_pane->follow(m_state->polls().value()))
        return;
    // Each poll gets a freshly built card, so every card reflects the state as of this change.
    for (const PollOut &poll : *m_state->polls().value().value)
        m_pane->addRow(new PollCard(m_state, poll, m_pane->rowParent()));
}

// ---- create sheet --------------------------------------------------------------

CreatePollSheet::CreatePollSheet(RoomState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 8, 0);
    head->addWidget(themedLabel(kCreatePoll, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary), 1);
    m_cancel = new QPushButton(rooms_texts::cancel, this);
    setButtonVariant(m_cancel, "text");
    m_cancel->setAccessibleName(rooms_texts::cancel);
    // Cancel emits the same done signal as a successful submit; the holder cannot tell the two
    // apart.
    connect(m_cancel, &QPushButton::clicked, this, &CreatePollSheet::done);
    head->addWidget(m_cancel);
    column->addLayout(head);
    column->addWidget(hairline(this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget(scroll);
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(16, 16, 16, 16);
    fl->setSpacing(8);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    fl->addWidget(themedLabel(QStringLiteral("질문"), form, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    m_question = new QLineEdit(form);
    m_question->setPlaceholderText(QStringLiteral("어떤 것을 물어볼까요?"));
    m_question->setMaxLength(200);
    m_question->setAccessibleName(QStringLiteral("질문"));
    fl->addWidget(m_question);
    QLabel *counter = themedLabel(QStringLiteral("0/200"), form, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary);
    counter->setAlignment(Qt::AlignRight);
    // The counter shows QString::size, which is UTF-16 units, the same unit the 200 limit counts.
    connect(m_question, &QLineEdit::textChanged, counter,
            [counter](const QString &t) { counter->setText(QString::number(t.size()) + QStringLiteral("/200")); });
    fl->addWidget(counter);
    fl->addSpacing(8);
    fl->addWidget(themedLabel(QStringLiteral("선택지 (최소 2개, 최대 20개)"), form, VeltoTextStyles::labelMd(),
                              &VeltoColors::textSecondary));
    m_optionLayout = new QVBoxLayout;
    m_optionLayout->setSpacing(8);
    fl->addLayout(m_optionLayout);
    m_add = new QPushButton(QStringLiteral("+ 선택지 추가"), form);
    setButtonVariant(m_add, "text");
    m_add->setAccessibleName(QStringLiteral("선택지 추가"));
    connect(m_add, &QPushButton::clicked, this, &CreatePollSheet::addOption);
    fl->addWidget(m_add, 0, Qt::AlignLeft);
    fl->addSpacing(8);
    m_multi = new QCheckBox(QStringLiteral("복수 선택 허용"), form);
    m_multi->setAccessibleName(m_multi->text());
    fl->addWidget(m_multi);
    fl->addSpacing(16);
    m_submit = new QPushButton(kCreatePoll, form);
    setButtonVariant(m_submit, "filled");
    m_submit->setAccessibleName(kCreatePoll);
    connect(m_submit, &QPushButton::clicked, this, &CreatePollSheet::submit);
    fl->addWidget(m_submit);
    fl->addStretch(1);
    // The form starts with two empty fields, the minimum submit accepts, so their remove buttons
    // start hidden.
    addOption();
    addOption();
}

// Only visible buttons are returned, so with two rows the list is empty.
QList<QToolButton *> CreatePollSheet::removeButtons() const
{
    QList<QToolButton *> out;
    for (QWidget *row : m_optionRows)
        if (auto *b = row->findChild<QToolButton *>(); b && !b->isHidden())
            out << b;
    return out;
}

void CreatePollSheet::addOption()
{
    // Beyond kMaxOptions the call does nothing; refreshRows also hides the add button at that
    // count.
    if (m_optionRows.size() >= kMaxOptions)
        return;
    auto *row = new QWidget(this);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(row);
    rl->addWidget(field, 1);
    auto *remove = new QToolButton(row);
    remove->setText(QStringLiteral("⊖"));
    remove->setToolTip(QStringLiteral("삭제"));
    remove->setFocusPolicy(Qt::StrongFocus);
    // The row pointer is captured rather than an index because indexes shift as other rows are
    // removed.
    connect(remove, &QToolButton::clicked, this, [this, row] { removeOption(row); });
    rl->addWidget(remove);
    m_optionLayout->addWidget(row);
    m_optionRows.append(row);
    m_options.append(field);
    refreshRows();
}

void CreatePollSheet::removeOption(QWidget *row)
{
    const qsizetype i = m_optionRows.indexOf(row);
    // An unknown row, or a removal that would drop below two fields, is ignored.
    if (i < 0 || m_optionRows.size() <= 2)
        return;
    m_optionRows.removeAt(i);
    m_options.removeAt(i);
    // deleteLater is needed because this runs inside the row's own button's clicked signal, and
    // deleting the sender mid-emission is unsafe for Qt; hide removes it from view at once.
    row->deleteLater();
    row->hide();
    refreshRows();
}

void CreatePollSheet::refreshRows()
{
    // Renumbers placeholders and accessible names after every add or remove so they always read 1
    // to n in order.
    for (qsizetype i = 0; i < m_optionRows.size(); ++i) {
        const QString hint = QStringLiteral("선택지 ") + QString::number(i + 1);
        m_options[i]->setPlaceholderText(hint);
        m_options[i]->setAccessibleName(hint);
        auto *remove = m_optionRows[i]->findChild<QToolButton *>();
        remove->setAccessibleName(QStringLiteral("삭제 ") + hint);
        remove->setVisible(m_optionRows.size() > 2);
    }
    m_add->setVisible(m_optionRows.size() < kMaxOptions);
}

void CreatePollSheet::submit()
{
    // m_submitting blocks a second request while one is pending.
    if (m_submitting || !m_state)
        return;
    const QString question = m_question->text().trimmed();
    QStringList options;
    // Blank fields are dropped: three fields with one left empty still give two options; duplicate
    // texts are kept.
    for (QLineEdit *f : std::as_const(m_options))
        if (const QString t = f->text().trimmed(); !t.isEmpty())
            options << t;
    if (question.isEmpty() || options.size() < 2) {
        notify(window(), QStringLiteral("질문과 선택지를 2개 이상 입력해주세요."));
        return;
    }
    // The button stays disabled and shows "…" until the coroutine finishes, whatever its outcome.
    m_submitting = true;
    m_submit->setEnabled(false);
    m_submit->setText(QStringLiteral("…"));
    // Multi-choice, options and question are read now, so edits made during the request do not
    // affect it.
    detach([](QPointer<CreatePollSheet> self, QPointer<RoomState> state, bool multi, QStringList options,
              QString question) -> QCoro::Task<> {
        QString failure;
        try {
            co_await state->createPoll(multi, options, question);
        } catch (...) {
            failure = QStringLiteral("투표 생성 실패: ") + errorText(std::current_exception());
        }
        // If the sheet was closed during the request, there is nothing left to reset.
        if (!self)
            co_return;
        self->m_submitting = false;
        self->m_submit->setEnabled(true);
        self->m_submit->setText(kCreatePoll);
        // Success emits done so the holder can close the sheet; a failure keeps the form filled
        // for another try.
        if (failure.isEmpty())
            emit self->done();
        else
            notify(self->window(), failure);
    }(this, m_state, m_multi->isChecked(), options, question));
}

} // namespace velto
