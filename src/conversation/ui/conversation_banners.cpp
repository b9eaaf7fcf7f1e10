/*
 * Builds the conversation screen's header pieces: a title area with an avatar initial, connection
 * emblem, status line and timer; a pinned-message strip; and a dismissible direct-message notice
 * whose dismissal is stored per conversation. Free helpers state a timer in its largest whole unit
 * and choose the pinned message's preview from the loaded list. The title area and the pinned
 * strip each act as one focusable button. Their child labels ignore the mouse, so every click
 * reaches the parent, and each paints its own focus ring. Every widget restyles its labels and
 * glyphs in its `onThemeChanged` callback.
 */
#include "conversation/ui/conversation_banners.h"

#include "conversation/message_kinds.h"

#include "conversation/ui/conversation_texts.h"
#include "foundation/preference_store.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace velto {

namespace text = conversation_text;

QString formatTtl(qint64 seconds)
{
    // The `!= 0` guards stop zero from matching every unit, since 0 % 86400 is 0. Units are tried
    // largest first, so 7200 gives `hours(2)` rather than `minutes(120)`, and 0 falls through to
    // `seconds(0)`.
    if (seconds != 0 && seconds % 86400 == 0)
        return text::days(seconds / 86400);
    if (seconds != 0 && seconds % 3600 == 0)
        return text::hours(seconds / 3600);
    if (seconds != 0 && seconds % 60 == 0)
        return text::minutes(seconds / 60);
    return text::seconds(seconds);
}

QString pinnedPreview(const QList<ChatMessage> &messages, std::optional<qint64> pinnedSeq)
{
    // With no pin, or a pinned seq that is not among the loaded messages (the loop ends without a
    // match), the generic pinned label is shown.
    if (!pinnedSeq)
        return text::pinnedMessage();
    for (const ChatMessage &m : messages) {
        if (m.seq != *pinnedSeq)
            continue;
        // Deletion is checked before the kind is asked, so a deleted message never shows its old
        // text.
        if (m.isDeleted)
            return text::deletedMessage();
        // What the kind calls it, else the text; an empty one is just "pinned".
        const MessageKind *kind = m.content.kind();
        const QString shown = kind && kind->pinned ? kind->pinned(m) : m.text;
        return shown.isEmpty() ? text::pinnedMessage() : shown;
    }
    return text::pinnedMessage();
}

// ---- ConversationTitleArea

ConversationTitleArea::ConversationTitleArea(QWidget *parent)
    : QWidget(parent), m_avatar(new QLabel(this)), m_title(new QLabel(this)),
      m_emblem(new ConnectionEmblem(ConnectionEmblemState::Forming, 14, false, this)), m_status(new QLabel(this)),
      m_timerIcon(new QLabel(this)), m_timer(new QLabel(this))
{
    setObjectName(QStringLiteral("conversationTitleArea"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Registered as an accessible button with an empty name; `setTitle` below gives it the real
    // name.
    markAccessibleButton(this, QString());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    m_avatar->setFixedSize(32, 32);
    m_avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(m_emblem, 0, Qt::AlignVCenter);
    m_status->setTextFormat(Qt::PlainText);
    line->addWidget(m_status);
    m_timerIcon->setFixedSize(12, 12);
    m_timerIcon->hide();
    line->addWidget(m_timerIcon);
    m_timer->setObjectName(QStringLiteral("conversationTimer"));
    m_timer->setTextFormat(Qt::PlainText);
    m_timer->hide();
    line->addWidget(m_timer);
    // The stretch keeps the emblem, status and timer packed to the left.
    line->addStretch(1);
    texts->addLayout(line);
    row->addLayout(texts, 1);
    // The children are parts of this one control.
    for (QWidget *w : {static_cast<QWidget *>(m_avatar), static_cast<QWidget *>(m_title),
                       static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_timer)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The glyph pixmaps are rendered in fixed colours at the current device pixel ratio, so they
    // are rebuilt here together with the label styles.
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_title, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(m_status, VeltoTextStyles::bodyXs(), c.textSecondary);
        styleLabel(m_timer, VeltoTextStyles::bodyXs(), c.textSecondary);
        styleLabel(m_avatar, VeltoTextStyles::labelMd(), c.accentText);
        // A radius of 16 is half the avatar's fixed 32px size, which makes the avatar a circle.
        m_avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px; color: %2;")
                                    .arg(c.accentSubtle.name(QColor::HexArgb), c.accentText.name(QColor::HexArgb)));
        m_timerIcon->setPixmap(veltoGlyph(VeltoGlyph::Timer, 12, c.textSecondary, devicePixelRatioF()));
        update();
    });
    // Until the caller sets real values, the title is empty (avatar "?") and the status reads as
    // connecting.
    setTitle(QString());
    setConnected(false);
}

void ConversationTitleArea::setTitle(const QString &title)
{
    m_titleText = title;
    m_title->setText(title);
    // The avatar shows the first character of the title; an empty title shows a question mark.
    m_avatar->setText(title.isEmpty() ? QStringLiteral("?") : title.left(1));
    // Activating this control opens the connection info, so the accessible name and tooltip
    // describe that for this title.
    setAccessibleName(text::connectionInfo(title));
    setToolTip(text::connectionInfo(title));
}

void ConversationTitleArea::setConnected(bool connected)
{
    // This overwrites any words given through `setStatus`; whichever call comes last wins.
    m_status->setText(connected ? text::connected() : text::connecting());
}

void ConversationTitleArea::setStatus(const QString &status) { m_status->setText(status); }

void ConversationTitleArea::setEmblemState(ConnectionEmblemState state)
{
    // Only a change of state is passed on to the emblem.
    if (m_emblem->state() != state)
        m_emblem->setState(state);
}

void ConversationTitleArea::setTimer(std::optional<qint64> seconds)
{
    // Zero and negative values hide both the icon and the label, just as no value does; 86400, for
    // example, shows `days(1)`.
    const bool on = seconds && *seconds > 0;
    m_timer->setText(on ? formatTtl(*seconds) : QString());
    // Screen readers hear the disappearing-timer words followed by the shown duration.
    m_timer->setAccessibleName(on ? text::disappearingTimer() + QStringLiteral(" ") + m_timer->text() : QString());
    m_timer->setVisible(on);
    m_timerIcon->setVisible(on);
}

QString ConversationTitleArea::statusText() const { return m_status->text(); }

// `isHidden` depends only on this label's own flag, so the answer stays the same even while the
// window itself is not shown, unlike `isVisible`.
QString ConversationTitleArea::timerText() const { return m_timer->isHidden() ? QString() : m_timer->text(); }

void ConversationTitleArea::paintEvent(QPaintEvent *)
{
    // Only a focus ring is painted here; the widget has no background of its own.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(veltoColors().accent, 1.5));
    // The rect is inset by one pixel so the 1.5px pen is not clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

void ConversationTitleArea::mouseReleaseEvent(QMouseEvent *e)
{
    // Activation needs the release to land inside the widget, so pressing and dragging off cancels
    // it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit activated();
}

void ConversationTitleArea::keyPressEvent(QKeyEvent *e)
{
    // Return, Enter and Space activate it the way they would a button; other keys go to `QWidget`,
    // for example for focus navigation.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- PinnedBanner

PinnedBanner::PinnedBanner(QWidget *parent)
    : QWidget(parent), m_preview(new QLabel(this)), m_unpin(new QToolButton(this))
{
    setObjectName(QStringLiteral("pinnedBanner"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    markAccessibleButton(this, text::pinnedMessage());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *label = new QLabel(text::pinnedMessage(), this);
    texts->addWidget(label);
    m_preview->setTextFormat(Qt::PlainText);
    // The ignored horizontal policy lets the label shrink below its text width; the elision in
    // `setPreview` and `resizeEvent` decides what fits.
    m_preview->setMinimumWidth(40);
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_preview);
    row->addLayout(texts, 1);
    m_unpin->setObjectName(QStringLiteral("unpin"));
    m_unpin->setToolTip(text::unpin());
    m_unpin->setAccessibleName(text::unpin());
    m_unpin->setAutoRaise(true);
    m_unpin->setIconSize(QSize(18, 18));
    m_unpin->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_unpin);
    // The unpin button is left out of this list, so it still takes its own clicks while everything
    // else passes them to the banner.
    for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(label), static_cast<QWidget *>(m_preview)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_unpin, &QToolButton::clicked, this, &PinnedBanner::unpinRequested);
    onThemeChanged(this, [this, icon, label] {
        const VeltoColors &c = veltoColors();
        icon->setPixmap(veltoGlyph(VeltoGlyph::PinFilled, 16, c.accent, devicePixelRatioF()));
        styleLabel(label, VeltoTextStyles::labelSm(), c.accentText);
        styleLabel(m_preview, VeltoTextStyles::bodySm(), c.textPrimary);
        m_unpin->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 18, c.textTertiary, devicePixelRatioF()));
        update();
    });
}

void PinnedBanner::setPreview(const QString &preview)
{
    // One line: a line break in the text would make a second one.
    QString line = preview;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The untruncated line is kept in a property so that `preview()` and `resizeEvent` can read it
    // after the label's text has been elided.
    m_preview->setProperty("fullText", line);
    // The 40px floor matches the minimum width; before layout the label's width can be smaller,
    // and the text is still elided to at least 40px.
    m_preview->setText(m_preview->fontMetrics().elidedText(line, Qt::ElideRight, std::max(40, m_preview->width())));
    // Screen readers get the full line, not the elided one.
    setAccessibleDescription(line);
}

QString PinnedBanner::preview() const { return m_preview->property("fullText").toString(); }

void PinnedBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VeltoColors &c = veltoColors();
    // Unlike the title area, the strip fills its own surface. Its bottom hairline sits half a
    // pixel up so that the 0.5px pen stays inside the widget.
    p.fillRect(rect(), c.surface);
    p.setPen(QPen(c.border, 0.5));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 1.5));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void PinnedBanner::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Elide again for the width the strip has now.
    m_preview->setText(
        m_preview->fontMetrics().elidedText(preview(), Qt::ElideRight, std::max(40, m_preview->width())));
}

void PinnedBanner::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit tapped();
}

void PinnedBanner::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    // Delete unpins from the keyboard, the same as the close button.
    if (e->key() == Qt::Key_Delete) {
        emit unpinRequested();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- DmMetaBlindBanner

namespace {

// One flag per conversation, keyed by its id, so dismissing one conversation's notice leaves the
// others showing.
QString seenKey(const QString &conversationId) { return QStringLiteral("meta_blind_seen_dm_") + conversationId; }

} // namespace

bool hasSeenDmMetaBlindBanner(const PreferenceStore &prefs, const QString &conversationId)
{
    // A key that was never written reads as not seen.
    return prefs.getBool(seenKey(conversationId)).value_or(false);
}

void markDmMetaBlindBannerSeen(PreferenceStore &prefs, const QString &conversationId)
{
    prefs.setBool(seenKey(conversationId), true);
}

DmMetaBlindBanner::DmMetaBlindBanner(std::shared_ptr<PreferenceStore> prefs, QString conversationId, QWidget *parent)
    : QWidget(parent), m_prefs(std::move(prefs)), m_conversationId(std::move(conversationId)),
      m_first(new QLabel(this)), m_second(new QLabel(this)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("dmMetaBlindBanner"));
    // Read at once, so a dismissed notice never shows, not even for a moment.
    m_dismissed = m_prefs && hasSeenDmMetaBlindBanner(*m_prefs, m_conversationId);
    auto *outer = new QHBoxLayout(this);
    // These outer margins of 24 by 8 match the inset of the rounded box drawn in `paintEvent`.
    outer->setContentsMargins(24, 8, 24, 8);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Word wrap lets the notice's sentences break over lines instead of widening the banner.
    for (QLabel *l : {m_first, m_second}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    m_close->setObjectName(QStringLiteral("dismiss"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(16, 16));
    m_close->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_close, 0, Qt::AlignTop);
    outer->addLayout(row);
    connect(m_close, &QToolButton::clicked, this, &DmMetaBlindBanner::dismiss);
    onThemeChanged(this, [this, icon] {
        const VeltoColors &c = veltoColors();
        icon->setPixmap(veltoGlyph(VeltoGlyph::Info, 16, c.textSecondary, devicePixelRatioF()));
        styleLabel(m_first, VeltoTextStyles::labelSm(), c.textPrimary);
        styleLabel(m_second, VeltoTextStyles::bodyXs(), c.textSecondary);
        m_close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 16, c.textTertiary, devicePixelRatioF()));
        update();
    });
    retranslate();
    // The banner starts hidden and appears only through `setWanted(true)`, and then only if it was
    // not dismissed.
    setVisible(false);
}

void DmMetaBlindBanner::setWanted(bool wanted)
{
    m_wanted = wanted;
    // Showing needs both conditions, so after a dismissal `setWanted(true)` keeps the banner
    // hidden.
    setVisible(m_wanted && !m_dismissed);
}

void DmMetaBlindBanner::dismiss()
{
    m_dismissed = true;
    setVisible(false);
    // Without a store, the dismissal lasts only as long as this widget.
    if (m_prefs)
        markDmMetaBlindBannerSeen(*m_prefs, m_conversationId);
}

void DmMetaBlindBanner::retranslate()
{
    m_first->setText(text::metaBlindFirst());
    m_second->setText(text::metaBlindSecond());
    m_close->setToolTip(text::metaBlindClose());
    m_close->setAccessibleName(text::metaBlindClose());
    setAccessibleName(text::metaBlindFirst());
}

void DmMetaBlindBanner::changeEvent(QEvent *e)
{
    // A language change rebuilds every text, and the base handler still runs afterwards.
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}

void DmMetaBlindBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VeltoColors &c = veltoColors();
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.surfaceMuted);
    // The box is drawn inside the outer layout's 24/8 margins, with an extra half pixel so the
    // 0.5px border lands on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(24.5, 8.5, -24.5, -8.5), 12, 12);
}

} // namespace velto
