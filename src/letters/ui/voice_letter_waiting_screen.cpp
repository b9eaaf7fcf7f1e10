#include "letters/ui/voice_letter_waiting_screen.h"

#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "letters/ui/paper_boat_water.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

namespace {

constexpr qreal kWaitingScale = 0.94;

// A 16 px microphone beside the words "음성 편지", on a muted card.
QFrame *voiceLetterCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("voiceCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    QPixmap icon(QSize(16, 16) * 2);
    icon.setDevicePixelRatio(2);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        paintMicrophone(p, QRectF(0, 0, 16, 16), veltoColors().textSecondary);
    }
    auto *mic = new QLabel(card);
    mic->setPixmap(icon);
    row->addWidget(mic);
    row->addWidget(themedLabel(lt::voiceLetter(), card, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary), 1);
    onThemeChanged(card, [card] {
        card->setStyleSheet(QStringLiteral("QFrame#voiceCard { background: %1; border-radius: 8px; }")
                                .arg(veltoColors().surfaceMuted.name(QColor::HexArgb)));
    });
    return card;
}

} // namespace

VoiceLetterWaitingScreen::VoiceLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, VoiceLetter letter,
                                                   QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(voiceLettersApiServiceProvider(c)), m_letter(std::move(letter)),
      m_bob(new QVariantAnimation(this)), m_grow(new QVariantAnimation(this))
{
    setAccessibleName(lt::myVoiceLetter());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(letterHeader(
        lt::myVoiceLetter(), {}, [this] { m_nav.pop(); }, this));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    outer->addLayout(column, 1);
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
    m_openConversation = new QPushButton(this);
    setButtonVariant(m_openConversation, "filled");
    m_openConversation->setMinimumHeight(48);
    m_openConversation->hide();
    connect(m_openConversation, &QPushButton::clicked, this, [this] {
        if (m_conversationId)
            m_nav.push(QStringLiteral("/messages/chat/") + pathSegment(*m_conversationId));
    });
    column->addWidget(m_openConversation);
    column->addSpacing(12);
    m_withdraw = new VeltoBusyButton(lt::withdrawLetter(), "text", this);
    connect(m_withdraw, &QPushButton::clicked, this, &VoiceLetterWaitingScreen::withdraw);
    column->addWidget(m_withdraw);

    // The bob: -6 to +6 px over 3 s, forth and back, easing in and out; the ripples
    // brighten with it.
    m_bob->setStartValue(0.0);
    m_bob->setKeyValueAt(0.5, 1.0);
    m_bob->setEndValue(0.0);
    m_bob->setDuration(2 * kBobMs);
    m_bob->setLoopCount(-1);
    connect(m_bob, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        m_emblem->setBoatOffset(QPointF(0, -6 + 12 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t)));
        m_emblem->setRippleOpacity(0.6 + 0.4 * t);
    });
    m_grow->setEasingCurve(QEasingCurve::OutCubic);
    m_grow->setDuration(kGrowMs);
    connect(m_grow, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_emblem->setScale(v.toReal()); });
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, &VoiceLetterWaitingScreen::followMotion);
    followMotion();

    // The hub lives with the container; the connections go with this screen.
    const std::shared_ptr<LetterEvents> events = letterEventsProvider(c);
    connect(events.get(), &LetterEvents::letterReplyArrivedStream, this, &VoiceLetterWaitingScreen::onReplyArrived);
    connect(events.get(), &LetterEvents::voiceLetterExpiredStream, this, &VoiceLetterWaitingScreen::onExpired);
    bindBackKeys(this, [this] { m_nav.pop(); });
}

bool VoiceLetterWaitingScreen::isBobbing() const { return m_bob->state() == QAbstractAnimation::Running; }

void VoiceLetterWaitingScreen::followMotion()
{
    if (animationsDisabled()) {
        // Still: the boat in place, the ripples full.
        m_bob->stop();
        m_emblem->setBoatOffset({});
        m_emblem->setRippleOpacity(1.0);
    } else if (m_bob->state() != QAbstractAnimation::Running) {
        m_bob->start();
    }
}

void VoiceLetterWaitingScreen::onReplyArrived(const LetterReplyArrivedEvent &event)
{
    if (event.letterId != m_letter.letterId)
        return;
    m_conversationId = event.conversationId;
    const QString label = lt::toConversationWith(event.peerHandle);
    m_openConversation->setText(label);
    m_openConversation->setAccessibleName(label);
    m_openConversation->show();
    if (animationsDisabled()) {
        m_emblem->setScale(1.0);
    } else if (m_emblem->scale() < 1.0 && m_grow->state() != QAbstractAnimation::Running) {
        m_grow->setStartValue(m_emblem->scale());
        m_grow->setEndValue(1.0);
        m_grow->start();
    }
    VeltoToast::showNotice(this, lt::replyArrived(), 2s);
}

void VoiceLetterWaitingScreen::onExpired(const VoiceLetterExpiredEvent &event)
{
    if (event.letterId == m_letter.letterId)
        m_nav.replace(QStringLiteral("/openchat/voice-letter/expired"));
}

void VoiceLetterWaitingScreen::withdraw()
{
    if (m_withdraw->isBusy())
        return;
    m_withdraw->setBusy(true);
    detach(runWithdraw(QPointer(this), m_api, m_letter.letterId));
}

QCoro::Task<> VoiceLetterWaitingScreen::runWithdraw(QPointer<VoiceLetterWaitingScreen> self,
                                                    std::shared_ptr<VoiceLettersApiService> api, QString letterId)
{
    try {
        co_await api->withdraw(letterId);
    } catch (const std::exception &) {
        // The letter still floats: leaving would say otherwise.
        if (self) {
            self->m_withdraw->setBusy(false);
            VeltoToast::show(self, lt::withdrawFailed());
        }
        co_return;
    }
    if (self)
        self->m_nav.pop();
}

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
