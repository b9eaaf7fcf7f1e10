/*
 * Shows the sender's own voice letter while it floats and the page it leads to once the letter has
 * expired. The waiting screen hands its base class the texts, the expired route and a withdraw
 * call, then lays out its column and adds the base's buttons below it. Two animations move the
 * boat: an endless bob that follows the motion setting whenever that setting changes, and a
 * one-off grow that runs when the base reports a reply. An expiry event for a letter goes to the
 * base's check with that letter's id; the expired screen only offers going back or composing a new
 * letter.
 */
#include "letters/ui/voice_letter_waiting_screen.h"

#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "letters/ui/paper_boat_water.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace lt = letters_text;

namespace {

// The waiting boat starts a little smaller; replyShown grows it from here up to 1.0.
constexpr qreal kWaitingScale = 0.94;

// A 16 px microphone beside the words "음성 편지", on a muted card.
QFrame *voiceLetterCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("voiceCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    row->addWidget(voiceLetterMark(card));
    row->addWidget(themedLabel(lt::voiceLetter(), card, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary), 1);
    // Rebuilt on each theme change so the card's colour follows the theme; HexArgb keeps the
    // colour's alpha in the style sheet.
    onThemeChanged(card, [card] {
        card->setStyleSheet(QStringLiteral("QFrame#voiceCard { background: %1; border-radius: 8px; }")
                                .arg(veltoColors().surfaceMuted.name(QColor::HexArgb)));
    });
    return card;
}

} // namespace

VoiceLetterWaitingScreen::VoiceLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, VoiceLetter letter,
                                                   QWidget *parent)
    : LetterWaitingScreen(
          c, nav,
          {lt::myVoiceLetter(), letter.letterId, QStringLiteral("/openchat/voice-letter/expired"), lt::withdrawLetter(),
           lt::withdrawFailed(), QMargins(16, 0, 16, 16), 0,
           [api = voiceLettersApiServiceProvider(c), id = letter.letterId] { return api->withdraw(id); }},
          parent),
      m_letter(std::move(letter)), m_bob(new QVariantAnimation(this)), m_grow(new QVariantAnimation(this))
{
    QVBoxLayout *column = this->column();
    column->addStretch(2);
    m_emblem = new PaperBoatWater(64, veltoColors().textTertiary, veltoColors().border, lt::boatAfloat(), this);
    m_emblem->setScale(kWaitingScale);
    column->addWidget(m_emblem, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(
        themedLabel(lt::voiceAtSea(), this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addSpacing(12);
    column->addWidget(
        themedLabel(lt::willTellYou(), this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    column->addSpacing(12);
    column->addWidget(
        themedLabel(lt::hasDeadline(), this, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary, Qt::AlignHCenter));
    column->addStretch(1);
    column->addWidget(voiceLetterCard(this));
    column->addSpacing(16);
    addButtons(12);

    // The bob: -6 to +6 px over 3 s, forth and back, easing in and out; the ripples
    // brighten with it.
    m_bob->setStartValue(0.0);
    m_bob->setKeyValueAt(0.5, 1.0);
    m_bob->setEndValue(0.0);
    // The value runs 0 to 1 to 0 across 2 × 3000 = 6000 ms, and -1 repeats it until followMotion
    // stops it.
    m_bob->setDuration(2 * kBobMs);
    m_bob->setLoopCount(-1);
    connect(m_bob, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        // The key values are linear; the easing is applied here instead. At t = 0 the offset is -6
        // px, at t = 0.5 it is -6 + 12 × 0.5 = 0, and at t = 1 it is +6 px.
        m_emblem->setBoatOffset(QPointF(0, -6 + 12 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t)));
        m_emblem->setRippleOpacity(0.6 + 0.4 * t);
    });
    m_grow->setEasingCurve(QEasingCurve::OutCubic);
    m_grow->setDuration(kGrowMs);
    connect(m_grow, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_emblem->setScale(v.toReal()); });
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, &VoiceLetterWaitingScreen::followMotion);
    // Called once here so the first state matches the setting before any change is signalled.
    followMotion();

    const std::shared_ptr<LetterEvents> events = letterEventsProvider(c);
    // The connection is made on the object the provider returns; the local shared pointer is only
    // used to reach it.
    connect(events.get(), &LetterEvents::voiceLetterExpiredStream, this, &VoiceLetterWaitingScreen::onExpired);
}

bool VoiceLetterWaitingScreen::isBobbing() const { return m_bob->state() == QAbstractAnimation::Running; }

void VoiceLetterWaitingScreen::followMotion()
{
    // With motion off the bob is stopped and the boat and ripples are set to their resting values,
    // so nothing stays frozen mid-swing.
    if (animationsDisabled()) {
        // Still: the boat in place, the ripples full.
        m_bob->stop();
        m_emblem->setBoatOffset({});
        m_emblem->setRippleOpacity(1.0);
    } else if (m_bob->state() != QAbstractAnimation::Running) {
        m_bob->start();
    }
}

void VoiceLetterWaitingScreen::replyShown()
{
    if (animationsDisabled()) {
        m_emblem->setScale(1.0);
    } else if (m_emblem->scale() < 1.0 && m_grow->state() != QAbstractAnimation::Running) {
        m_grow->setStartValue(m_emblem->scale());
        m_grow->setEndValue(1.0);
        m_grow->start();
    }
}

void VoiceLetterWaitingScreen::onExpired(const VoiceLetterExpiredEvent &event) { leaveIfExpired(event.letterId); }

VoiceLetterExpiredScreen::VoiceLetterExpiredScreen(NavigatorModel &nav, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(lt::voiceDrifted());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(letterHeader(
        QString(), {}, [&nav] { nav.pop(); }, this));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(0);
    outer->addLayout(column, 1);
    column->addStretch(1);
    auto *emblem = new PaperBoatWater(64, veltoColors().border, veltoColors().border, lt::boatGone(), this);
    // The boat and ripples are drawn at a fixed 0.35 opacity, without animation, to show the
    // letter is gone.
    emblem->setBoatOpacity(0.35);
    emblem->setRippleOpacity(0.35);
    column->addWidget(emblem, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(
        themedLabel(lt::voiceDrifted(), this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addSpacing(12);
    column->addWidget(
        themedLabel(lt::noOneHeard(), this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    column->addSpacing(32);
    auto *again = new QPushButton(lt::newVoiceLetter(), this);
    setButtonVariant(again, "outlined");
    again->setAccessibleName(lt::newVoiceLetter());
    again->setMinimumHeight(48);
    connect(again, &QPushButton::clicked, this,
            [&nav] { nav.replace(QStringLiteral("/openchat/voice-letter/compose")); });
    column->addWidget(again);
    column->addStretch(1);
    bindBackKeys(this, [&nav] { nav.pop(); });
}

} // namespace velto
