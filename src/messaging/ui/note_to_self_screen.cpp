/*
 * Builds the notes screen: an app bar, a stacked body with skeleton, empty and list pages, and a
 * composer row with a save button. m_notes is an optional that stays empty until the asynchronous
 * load finishes, and render chooses the body page from it. The load runs as a static coroutine. It
 * holds a QPointer to the screen and a copy of the store's shared_ptr, so the store stays alive
 * while the screen may already be gone. add, remove and load each build a complete new list. They
 * pass it to showNotes, which stores it, renders and emits notesChanged, and to persist, which
 * saves the whole list at once.
 */
#include "messaging/ui/note_to_self_screen.h"

#include "foundation/foundation_providers.h"
#include "foundation/clock.h"
#include "foundation/task_helper.h"
#include "messaging/people_providers.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Four still placeholder bars while the notes load.
class NotesSkeleton : public QWidget {
public:
    explicit NotesSkeleton(QWidget *parent) : QWidget(parent)
    {
        setAccessibleName(loadingAnnouncement());
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        for (int i = 0; i < 4; ++i)
            v->addWidget(new ShimmerBox(std::nullopt, 56, 12, this));
        // The stretch keeps the placeholder bars packed at the top of the page.
        v->addStretch(1);
    }
};

} // namespace

NoteToSelfScreen::NoteToSelfScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_store(noteToSelfStoreProvider(container)),
      m_bar(new VeltoAppBar(QStringLiteral("저장된 메시지"), this)), m_body(new QStackedWidget(this)),
      m_composer(new QPlainTextEdit(this)), m_save(new QToolButton(this))
{
    setObjectName(QStringLiteral("NoteToSelfScreen"));
    // Kept in a local QPointer for the back lambda, so pressing back after the navigator is
    // destroyed does nothing.
    QPointer<NavigatorModel> nav(&navigator);
    if (navigator.canPop())
        m_bar->addBackButton([nav] {
            if (nav)
                nav->pop();
        });
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_bar);
    v->addWidget(m_body, 1);

    // The three pages are added in the order skeleton, empty, list. The empty card sits in a
    // scroll area so its long text can still be reached at small heights.
    m_skeleton = new NotesSkeleton(m_body);
    auto *emptyArea = new QScrollArea(m_body);
    emptyArea->setWidgetResizable(true);
    emptyArea->setFrameShape(QFrame::NoFrame);
    auto *emptyInner = new QWidget(emptyArea);
    auto *ev = new QVBoxLayout(emptyInner);
    ev->setContentsMargins(16, 16, 16, 16);
    ev->addWidget(new VeltoEmptyStateCard(
        veltoGlyphIcon(VeltoGlyph::Bookmark, 48, veltoColors().textTertiary),
        QStringLiteral("저장된 메시지가 없습니다"),
        QStringLiteral("나에게만 보이는 메모를 남겨보세요. 이 메모는 이 기기에만 저장되며 서버로 전송되지 않습니다."),
        std::nullopt, {}, VeltoEmptyVariant::Empty, emptyInner));
    ev->addStretch(1);
    emptyArea->setWidget(emptyInner);
    m_empty = emptyArea;
    m_listArea = new QScrollArea(m_body);
    m_listArea->setWidgetResizable(true);
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_listArea);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(12);
    m_listArea->setWidget(m_list);
    m_body->addWidget(m_skeleton);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_listArea);

    // The composer: 1 to 4 lines; Enter adds a line, the button saves.
    auto *composerBox = new QWidget(this);
    composerBox->setObjectName(QStringLiteral("noteComposer"));
    auto *row = new QHBoxLayout(composerBox);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    m_composer->setPlaceholderText(QStringLiteral("나에게 남길 메모…"));
    m_composer->setAccessibleName(QStringLiteral("메모 입력"));
    // Tab moves focus, for example to the save button, instead of inserting a tab character.
    m_composer->setTabChangesFocus(true);
    m_composer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every edit re-measures the text, so the composer grows and shrinks as lines are added or
    // removed.
    connect(m_composer->document(), &QTextDocument::contentsChanged, this, &NoteToSelfScreen::fitComposer);
    row->addWidget(m_composer, 1);
    m_save->setToolTip(QStringLiteral("저장"));
    m_save->setAccessibleName(QStringLiteral("저장"));
    m_save->setFocusPolicy(Qt::StrongFocus);
    m_save->setAutoRaise(true);
    m_save->setIconSize(QSize(22, 22));
    m_save->setMinimumSize(40, 40);
    connect(m_save, &QToolButton::clicked, this, &NoteToSelfScreen::add);
    row->addWidget(m_save, 0, Qt::AlignBottom);
    v->addWidget(composerBox);
    // The callback also calls render, because note cards are built with the palette that is
    // current at render time. They would keep the old colors otherwise.
    onThemeChanged(this, [this, composerBox] {
        const VeltoColors &c = veltoColors();
        m_save->setIcon(veltoGlyphIcon(VeltoGlyph::ArrowUp, 22, c.accent, devicePixelRatioF()));
        composerBox->setStyleSheet(
            QStringLiteral("#noteComposer { border-top: 0.5px solid %1; }").arg(c.border.name()));
        render();
    });
    // Sets the composer to its one-line height before any text has been typed.
    fitComposer();
    m_body->setCurrentWidget(m_skeleton);
    // The load is given the moment the screen was built, rather than a time taken when the store
    // is read.
    detach(load(this, m_store, now()), QStringLiteral("notes.load"));
}

// The clock provider supplies UTC, which is converted to local time. This value stamps new notes
// and is the "now" used for relative times.
QDateTime NoteToSelfScreen::now() const { return clockProvider(m_c)->nowUtc().toLocalTime(); }

QCoro::Task<> NoteToSelfScreen::load(QPointer<NoteToSelfScreen> self, std::shared_ptr<NoteToSelfStore> store,
                                     QDateTime loadedAt)
{
    QList<SelfNote> stored;
    try {
        // If the read throws, `stored` stays empty and the screen moves on to the empty or list
        // page instead of staying on the skeleton.
        stored = co_await store->load(loadedAt);
    } catch (...) {
        // An unreadable store shows no notes; the next change writes a fresh list.
        reportUncaught(std::current_exception(), QStringLiteral("notes.load"));
    }
    // Pending notes live on the screen, so if the screen is gone there is nothing left to merge or
    // save.
    if (!self)
        co_return;
    // Notes added while the stored ones were read go in front of them.
    const QList<SelfNote> pending = std::exchange(self->m_pending, {});
    QList<SelfNote> all = pending + stored;
    sortSelfNotes(all);
    self->showNotes(all);
    // Saves only when queued notes were merged in. A load with nothing queued is not written back.
    if (!pending.isEmpty())
        self->persist(all);
}

void NoteToSelfScreen::showNotes(QList<SelfNote> notes)
{
    // Giving m_notes a value is the point at which isLoaded becomes true and add stops queuing.
    m_notes = std::move(notes);
    render();
    emit notesChanged();
}

void NoteToSelfScreen::add()
{
    const QString text = m_composer->toPlainText().trimmed();
    // Trimming means whitespace-only input is ignored, and the composer keeps what was typed.
    if (text.isEmpty())
        return;
    const SelfNote note{text, now()};
    m_composer->clear();
    // Before the load has finished, the note is only queued: no render and no save. It appears
    // when load merges it in front of the stored notes.
    if (!m_notes) {
        m_pending.prepend(note);
        return;
    }
    QList<SelfNote> next = *m_notes;
    next.prepend(note);
    // The new note is prepended first, then the list is sorted, so its final place is decided by
    // sortSelfNotes.
    sortSelfNotes(next);
    showNotes(next);
    persist(next);
}

void NoteToSelfScreen::remove(int index)
{
    // Ignored before the load and for an index outside the list. The index counts in the shown
    // order, which is the order of m_notes.
    if (!m_notes || index < 0 || index >= m_notes->size())
        return;
    QList<SelfNote> next = *m_notes;
    next.removeAt(index);
    showNotes(next);
    persist(next);
}

void NoteToSelfScreen::persist(const QList<SelfNote> &notes)
{
    // Each save writes the complete list. The task goes to detach with the label "notes.persist"
    // and is not awaited here.
    detach(m_store->save(notes), QStringLiteral("notes.persist"));
}

// QList::value gives null for an index out of range, which is how deleteButton returns null.
QToolButton *NoteToSelfScreen::deleteButton(int index) const { return m_deleteButtons.value(index); }

QString NoteToSelfScreen::bodyState() const
{
    if (m_body->currentWidget() == m_skeleton)
        return QStringLiteral("skeleton");
    return m_body->currentWidget() == m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

void NoteToSelfScreen::render()
{
    // Without a loaded list, the skeleton stays up, even when render is called from the theme
    // callback.
    if (!m_notes) {
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    if (m_notes->isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // Rebuilt whole: a screen of notes is short, and times move on anyway.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Rebuilt in step with the rows, so button i always belongs to note i.
    m_deleteButtons.clear();
    const VeltoColors &c = veltoColors();
    // One "now" for the whole pass, so every relative time in a render is measured from the same
    // moment.
    const QDateTime current = now();
    for (int i = 0; i < m_notes->size(); ++i) {
        const SelfNote &note = m_notes->at(i);
        auto *inner = new QWidget;
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *text = new QLabel(note.text, inner);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        styleLabel(text, VeltoTextStyles::bodyMd(), c.textPrimary);
        auto *time = new QLabel(selfNoteRelativeTime(note.createdAt, current), inner);
        time->setObjectName(QStringLiteral("noteTime"));
        styleLabel(time, VeltoTextStyles::bodyXs(), c.textSecondary);
        texts->addWidget(text);
        texts->addWidget(time);
        h->addLayout(texts, 1);
        auto *del = new QToolButton(inner);
        del->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 18, c.textTertiary, devicePixelRatioF()));
        del->setIconSize(QSize(18, 18));
        del->setAutoRaise(true);
        del->setFocusPolicy(Qt::StrongFocus);
        del->setToolTip(QStringLiteral("삭제"));
        del->setAccessibleName(QStringLiteral("메모 삭제"));
        // Captures the index by value. This holds because every change to the list rebuilds all
        // rows with fresh indexes.
        connect(del, &QToolButton::clicked, this, [this, i] { remove(i); });
        h->addWidget(del, 0, Qt::AlignTop);
        m_deleteButtons << del;
        auto *card = new VeltoQuietCard(inner, std::nullopt, {}, m_list);
        card->setAccessibleName(note.text);
        m_listLayout->addWidget(card);
    }
    // The stretch keeps the cards at the top when they do not fill the area.
    m_listLayout->addStretch(1);
    m_body->setCurrentWidget(m_listArea);
}

void NoteToSelfScreen::fitComposer()
{
    // Grows with its text up to four lines, then scrolls.
    const QFontMetrics fm(m_composer->font());
    // Counts visual lines, not paragraphs. Each block adds its laid-out line count, or 1 when it
    // has no layout yet or reports 0 lines.
    int lines = 0;
    for (QTextBlock b = m_composer->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kMaxComposerLines);
    const int frame = 2 * (m_composer->frameWidth() + int(m_composer->document()->documentMargin()));
    // For example, 6 counted lines are clamped to 4. With a line spacing of 20 and a frame term of
    // 10, the height is 4 × 20 + 10 = 90. Text beyond that scrolls.
    m_composer->setFixedHeight(lines * fm.lineSpacing() + frame);
}

} // namespace velto
