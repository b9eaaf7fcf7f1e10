/*
 * Builds the sent-letters box. Glass and voice letters are converted to one SentLetter type,
 * merged newest first, filtered by kind and handed to a list model whose delegate paints each
 * card. SentLettersScreen stacks four pages in the order of its View enum (skeleton, failure,
 * empty, list) and switches among them by index. A static coroutine fetches both lists while
 * holding the screen only through a QPointer, then stores the merge and applies the current
 * filter. The retry button, pull-to-refresh and the initial load all go through that same
 * coroutine.
 */
#include "letters/ui/sent_letters_screen.h"

#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_tab_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace velto {

namespace lt = letters_text;

namespace {

// Reaches the empty fallback only for a value outside the three enumerators.
QString statusLabel(SentStatus status)
{
    switch (status) {
    case SentStatus::waiting:
        return lt::statusWaiting();
    case SentStatus::replied:
        return lt::statusReplied();
    case SentStatus::gone:
        return lt::statusGone();
    }
    return {};
}

// Anything that is not voice is named a text letter.
QString kindName(LetterKind kind) { return kind == LetterKind::voice ? lt::voiceLetter() : lt::textLetter(); }

void paintKindIcon(QPainter &p, const QRectF &box, LetterKind kind, const QColor &color)
{
    // The envelope gets a band 0.72 of the height, centred vertically; for a 16-high box that is
    // 11.52 high, starting 2.24 below the top.
    if (kind == LetterKind::voice)
        paintVeltoGlyph(p, box, VeltoGlyph::Microphone, color);
    else
        EnvelopeIcon::paintEnvelope(
            p, QRectF(box.left(), box.center().y() - box.height() * 0.36, box.width(), box.height() * 0.72), color);
}

QIcon kindIcon(LetterKind kind)
{
    // Drawn at twice the pixel size with device pixel ratio 2, so the logical 20×20 icon stays
    // sharp; the glyph fills the middle 16×16 with a margin of 2.
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The colour is read once here; the finished pixmap does not follow later theme changes.
    paintKindIcon(p, QRectF(2, 2, 16, 16), kind, veltoColors().textSecondary);
    return QIcon(pixmap);
}

} // namespace

SentLetter SentLetter::fromGlass(const GlassLetter &letter)
{
    SentLetter s;
    s.kind = LetterKind::glass;
    // Expired and blocked both count as gone; a status outside these cases leaves the default,
    // waiting.
    switch (letter.status) {
    case GlassLetterStatus::sent:
        s.status = SentStatus::waiting;
        break;
    case GlassLetterStatus::replied:
        s.status = SentStatus::replied;
        break;
    case GlassLetterStatus::expired:
    case GlassLetterStatus::blocked:
        s.status = SentStatus::gone;
        break;
    }
    // An empty body falls back to the generic text-letter name, so the card never shows a blank
    // line.
    s.preview = letter.body.isEmpty() ? lt::textLetter() : letter.body;
    s.createdAt = letter.createdAt;
    s.conversationId = letter.conversationId;
    s.glassLetter = letter;
    return s;
}

SentLetter SentLetter::fromVoice(const VoiceLetter &letter)
{
    SentLetter s;
    s.kind = LetterKind::voice;
    switch (letter.status) {
    // Floating and delivered both still wait for an answer.
    case VoiceLetterStatus::floating:
    case VoiceLetterStatus::delivered:
        s.status = SentStatus::waiting;
        break;
    case VoiceLetterStatus::replied:
        s.status = SentStatus::replied;
        break;
    case VoiceLetterStatus::expired:
    case VoiceLetterStatus::withdrawn:
        s.status = SentStatus::gone;
        break;
    }
    // Voice letters have no text to preview, so each one shows the voice-letter name.
    s.preview = lt::voiceLetter();
    s.createdAt = letter.createdAt;
    // The conversation to open is the one the reply started, and it may be absent.
    s.conversationId = letter.replyConvId;
    s.voiceLetter = letter;
    return s;
}

QList<SentLetter> mergeSentLetters(const QList<GlassLetter> &glass, const QList<VoiceLetter> &voice)
{
    QList<SentLetter> out;
    out.reserve(glass.size() + voice.size());
    for (const GlassLetter &l : glass)
        out << SentLetter::fromGlass(l);
    for (const VoiceLetter &l : voice)
        out << SentLetter::fromVoice(l);
    // Any stamped entry sorts before an unstamped one; otherwise the larger string comes first,
    // and stable_sort keeps the glass-before-voice order on ties. For example, stamps x, empty and
    // y, where y sorts after x as text, end up as y, x, empty.
    std::stable_sort(out.begin(), out.end(), [](const SentLetter &a, const SentLetter &b) {
        if (a.createdAt.isEmpty() != b.createdAt.isEmpty())
            return b.createdAt.isEmpty();
        return a.createdAt > b.createdAt;
    });
    return out;
}

QList<SentLetter> filterSentLetters(const QList<SentLetter> &letters, SentFilter filter)
{
    // Returns the input as it is for the all filter.
    if (filter == SentFilter::all)
        return letters;
    const LetterKind kind = filter == SentFilter::glass ? LetterKind::glass : LetterKind::voice;
    QList<SentLetter> out;
    std::copy_if(letters.begin(), letters.end(), std::back_inserter(out),
                 [kind](const SentLetter &l) { return l.kind == kind; });
    return out;
}

QVariant SentLetterModel::roleData(const SentLetter &l, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return l.preview;
    case Qt::AccessibleTextRole:
        // The accessible text is built from the kind and status, not from the preview.
        return lt::sentCardName(kindName(l.kind), statusLabel(l.status));
    case StatusRole:
        // Status and kind travel as ints, and the delegate casts them straight back, so both sides
        // rely on the same enum values.
        return int(l.status);
    case KindRole:
        return int(l.kind);
    default:
        return {};
    }
}

void SentLetterDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto status = SentStatus(index.data(SentLetterModel::StatusRole).toInt());
    const auto kind = LetterKind(index.data(SentLetterModel::KindRole).toInt());
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card is inset 16 on each side and kGap from the top, which leaves the gap between cards
    // above each one.
    const QRectF card = QRectF(option.rect).adjusted(16, kGap, -16, 0);
    paintCard(p, option, card);
    const QRectF inner = card.adjusted(16, 14, -16, -14);
    paintKindIcon(*p, QRectF(inner.left(), inner.top(), 20, 20), kind, colors.textSecondary);
    // Text starts after the 20-wide icon and a 12 gap.
    const qreal textLeft = inner.left() + 20 + 12;
    const QRectF previewRect(textLeft, inner.top(), inner.right() - textLeft, 20);
    p->setFont(VeltoTextStyles::bodyMd().font());
    p->setPen(status == SentStatus::gone ? colors.textTertiary : colors.textPrimary);
    // Line breaks become spaces so that a multi-line body elides to a single line.
    const QString preview = index.data(Qt::DisplayRole).toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
    p->drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(preview, Qt::ElideRight, int(previewRect.width())));

    // The status pill: neutral while afloat, in the accent once answered, muted once gone.
    const QString label = statusLabel(status);
    p->setFont(VeltoTextStyles::labelSm().font());
    // Ten of padding on each side of the label; with a height of 20, the corner radius of 10 makes
    // the ends fully round.
    const qreal pillWidth = p->fontMetrics().horizontalAdvance(label) + 20;
    // The pill aligns with the text column and sits on the bottom of the inner area.
    const QRectF pill(textLeft, inner.bottom() - 20, pillWidth, 20);
    QColor fill = colors.surfaceMuted;
    QColor text = colors.textSecondary;
    if (status == SentStatus::replied) {
        fill = colors.accentSubtle;
        text = colors.accentText;
    } else if (status == SentStatus::gone) {
        fill = colors.backgroundSubtle;
        text = colors.textTertiary;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(pill, 10, 10);
    p->setPen(text);
    p->drawText(pill, Qt::AlignCenter, label);
    p->restore();
}

SentLettersScreen::SentLettersScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_glass(glassLettersApiServiceProvider(c)),
      m_voice(voiceLettersApiServiceProvider(c)), m_segments(new QButtonGroup(this)), m_stack(new QStackedWidget(this)),
      m_list(new QListView(this)), m_model(new SentLetterModel(this))
{
    setAccessibleName(lt::sentTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::sentTitle(), {}, [this] { m_nav.pop(); }, this));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("segmentBar"));
    auto *segments = new QHBoxLayout(bar);
    segments->setContentsMargins(16, 4, 16, 4);
    m_segments->setExclusive(true);
    // Each button's id is its SentFilter value, which segment() and the idClicked handler rely on;
    // only All starts checked.
    for (const auto &[filter, label] : {std::pair{SentFilter::all, lt::segmentAll()},
                                        {SentFilter::glass, lt::segmentText()},
                                        {SentFilter::voice, lt::segmentVoice()}}) {
        auto *b = new VeltoTabButton(label, bar);
        b->setMinimumHeight(48);
        if (filter != SentFilter::all)
            b->setIcon(kindIcon(filter == SentFilter::voice ? LetterKind::voice : LetterKind::glass));
        b->setChecked(filter == SentFilter::all);
        m_segments->addButton(b, int(filter));
        segments->addWidget(b, 1);
    }
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { setFilter(SentFilter(id)); });
    outer->addWidget(bar);
    outer->addWidget(m_stack, 1);

    // Page 0, matching View::Loading.
    auto *skeleton = new SkeletonList(3, true, QMargins(16, 16, 16, 16), m_stack);
    skeleton->setAccessibleName(loadingAnnouncement());
    m_stack->addWidget(skeleton);

    // Each call appends one page, so the call order fixes the indices: retry must come first to be
    // page 1 (Failed), then compose as page 2 (Empty).
    const auto centred = [this](const QString &title, const QString &text, QPushButton *button) {
        auto *page = new QWidget(m_stack);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(24, 0, 24, 0);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(
            themedLabel(title, page, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary, Qt::AlignHCenter));
        column->addWidget(
            themedLabel(text, page, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignHCenter));
        column->addSpacing(12);
        // The button was created without a parent and is reparented onto its page here.
        button->setParent(page);
        button->setAccessibleName(button->text());
        button->setMinimumHeight(44);
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_stack->addWidget(page);
    };
    m_retry = new QPushButton(lt::retry());
    setButtonVariant(m_retry, "outlined");
    // Retry does not switch to the loading page, so the failure page stays up until the new answer
    // arrives.
    connect(m_retry, &QPushButton::clicked, this, [this] { detach(reload()); });
    centred(lt::boxFailed(), lt::tryLater(), m_retry);
    m_compose = new QPushButton(lt::writeLetter());
    setButtonVariant(m_compose, "filled");
    connect(m_compose, &QPushButton::clicked, this, [this] { m_nav.push(QStringLiteral("/openchat/letter/compose")); });
    centred(lt::nothingSent(), lt::floatFirst(), m_compose);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new SentLetterDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(0);
    m_list->setContentsMargins(16, 12, 16, 0);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(lt::sentTitle());
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::activated, this, &SentLettersScreen::open);
    connect(m_list, &QListView::clicked, this, &SentLettersScreen::open);
    // Added last, so the list is page 3 and matches View::List.
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            return load(self, self ? self->m_glass : nullptr, self ? self->m_voice : nullptr);
        },
        true);

    bindBackKeys(this, [this] { m_nav.pop(); });
    detach(load(QPointer(this), m_glass, m_voice));
}

QPushButton *SentLettersScreen::segment(SentFilter filter) const
{
    // Null when no button has that id.
    return qobject_cast<QPushButton *>(m_segments->button(int(filter)));
}

void SentLettersScreen::setFilter(SentFilter filter)
{
    // Checks the button even when the filter is unchanged, so setting the filter from code keeps
    // the segments in step.
    if (auto *b = segment(filter))
        b->setChecked(true);
    if (filter == m_filter)
        return;
    m_filter = filter;
    // While loading or after a failure there is nothing to filter; the stored filter is applied
    // when load finishes.
    if (m_view != View::Loading && m_view != View::Failed)
        applyFilter();
}

void SentLettersScreen::showView(View view)
{
    m_view = view;
    // Relies on the stack's page order matching the View enum.
    m_stack->setCurrentIndex(int(view));
    if (view != View::List || m_faded)
        return;
    // The list fades in the first time it shows.
    m_faded = true;
    // With animations off the list shows at once, but m_faded is already set, so no fade ever
    // happens later.
    if (animationsDisabled())
        return;
    // The effect starts at 0 so the list is not visible before the animation runs; the finished
    // handler removes the effect again.
    auto *effect = new QGraphicsOpacityEffect(m_list);
    effect->setOpacity(0);
    m_list->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, m_list, [list = m_list] { list->setGraphicsEffect(nullptr); });
    fade->start();
}

void SentLettersScreen::applyFilter()
{
    QList<SentLetter> shown = filterSentLetters(m_letters, m_filter);
    // The choice is made on the filtered list, so a box holding only voice letters shows the empty
    // page under the text filter.
    const bool empty = shown.isEmpty();
    m_model->setLetters(std::move(shown));
    showView(empty ? View::Empty : View::List);
}

QCoro::Task<> SentLettersScreen::reload() { return load(QPointer(this), m_glass, m_voice); }

QCoro::Task<> SentLettersScreen::load(QPointer<SentLettersScreen> self, std::shared_ptr<GlassLettersApiService> glass,
                                      std::shared_ptr<VoiceLettersApiService> voice)
{
    // Null services come from the pull-to-refresh lambda once the screen is gone.
    if (!glass || !voice)
        co_return;
    // Both lists are asked for at once; the box shows only when both have come.
    QCoro::Task<QList<GlassLetter>> glassTask = glass->fetchMine();
    QCoro::Task<QList<VoiceLetter>> voiceTask = voice->getMine();
    std::exception_ptr failure;
    QList<GlassLetter> glassLetters;
    QList<VoiceLetter> voiceLetters;
    try {
        // Each await has its own try, so a failed glass request still lets the voice task be
        // awaited; when both fail, the voice error is the one kept.
        glassLetters = co_await std::move(glassTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        voiceLetters = co_await std::move(voiceTask);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked after both awaits, since the screen may have closed while waiting.
    if (!self)
        co_return;
    // Any failure shows the failure page in place of whatever was listed before; a partial result
    // is never shown.
    if (failure) {
        self->showView(View::Failed);
        co_return;
    }
    self->m_letters = mergeSentLetters(glassLetters, voiceLetters);
    self->applyFilter();
}

void SentLettersScreen::open(const QModelIndex &index)
{
    // Rows index the model's filtered list, not m_letters, so the bound is taken from the model.
    if (!index.isValid() || index.row() >= m_model->letters().size())
        return;
    const SentLetter &letter = m_model->letters().at(index.row());
    switch (letter.status) {
    case SentStatus::gone:
        // Dismisses any toast already showing before the gone notice is shown.
        if (VeltoToast *shown = VeltoToast::current(this))
            shown->dismiss();
        // The gone notice stays for four seconds and the letter is not opened.
        VeltoToast::show(this, lt::letterGone(), std::chrono::seconds(4));
        break;
    case SentStatus::replied:
        // A replied letter without a conversation id does nothing.
        if (letter.conversationId)
            m_nav.push(QStringLiteral("/messages/chat/") + pathSegment(*letter.conversationId));
        break;
    case SentStatus::waiting:
        // The waiting screen receives the whole letter. Each from* constructor sets exactly one of
        // the two optionals, so this picks the right route.
        if (letter.glassLetter)
            m_nav.push(QStringLiteral("/openchat/letter/waiting"), QVariant::fromValue(*letter.glassLetter));
        else if (letter.voiceLetter)
            m_nav.push(QStringLiteral("/openchat/voice-letter/waiting"), QVariant::fromValue(*letter.voiceLetter));
        break;
    }
}

} // namespace velto
