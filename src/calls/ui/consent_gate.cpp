/*
 * Builds the consent form for voice or video matching and gates the start button on two flags.
 * Ticking the box sets m_confirmed, an in-flight save sets m_saving, and refresh enables start
 * only when the form is confirmed and not saving. Start stores the consent through saveConsent on
 * the shared preference store. On success it calls onAccepted; on an exception it undoes the busy
 * state and shows the failure line. Back, close and Escape all call onCancel, and the gate never
 * closes itself, leaving that to the callbacks.
 */
#include "calls/ui/consent_gate.h"

#include "calls/match_consent.h"
#include "foundation/preference_store.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

ConsentGate::ConsentGate(std::shared_ptr<PreferenceStore> store, bool forVideo, std::function<void()> onAccepted,
                         std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_store(std::move(store)), m_forVideo(forVideo), m_onAccepted(std::move(onAccepted)),
      m_onCancel(std::move(onCancel))
{
    // The call-kind word is spliced into the title, the intro sentence and the accessible name, so
    // one layout serves both forms.
    const QString kind = forVideo ? QStringLiteral("영상통화") : QStringLiteral("음성통화");
    setObjectName(QStringLiteral("ConsentGate"));
    setAccessibleName(kind + QStringLiteral(" 이용 동의"));
    setMaximumWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(themedLabel(kind + QStringLiteral("를 시작하기 전에"), this, VeltoTextStyles::titleMd(),
                                  &VeltoColors::textPrimary),
                      1);
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("consentClose"));
    close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 20, veltoColors().textSecondary, devicePixelRatioF()));
    close->setFlat(true);
    close->setAccessibleName(QStringLiteral("닫기"));
    m_close = close;
    header->addWidget(close);
    column->addLayout(header);

    column->addWidget(themedLabel(QStringLiteral("이 기능은 낯선 사람과 1:1 ") + kind +
                                      QStringLiteral("를 연결합니다. 연결은 VELTO 서버가 중개합니다."),
                                  this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    QStringList items{QStringLiteral("서버가 매칭을 중개합니다"),
                      QStringLiteral("통화 내용은 VELTO 서버를 통해 전달됩니다 (E2E 아님)"),
                      QStringLiteral("부적절한 행동은 신고·차단하세요"),
                      QStringLiteral("만 18세 이상만 사용 가능합니다")};
    // Video adds a fifth item about the on-device age check; voice shows four items.
    if (forVideo)
        items << QStringLiteral("성인 여부를 매칭 전과 통화 중에 기기 안에서 확인합니다 — 얼굴 정보는 기기 밖으로 "
                                "나가지 않습니다");
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("consentItems"));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    boxColumn->addWidget(
        themedLabel(QStringLiteral("이 서비스에서:"), box, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
    for (const QString &item : items)
        boxColumn->addWidget(
            themedLabel(QStringLiteral("▸ ") + item, box, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary));
    column->addWidget(box);

    m_box = new QCheckBox(QStringLiteral("위 내용을 확인했습니다 (만 18세 이상)"), this);
    m_box->setObjectName(QStringLiteral("consentConfirm"));
    m_box->setMinimumHeight(44);
    m_box->setAccessibleName(QStringLiteral("위 내용 확인 및 만 18세 이상 동의"));
    column->addWidget(m_box);

    m_start = new VeltoBusyButton(QStringLiteral("시작하기"), "filled", this);
    m_start->setObjectName(QStringLiteral("consentStart"));
    m_start->setFixedHeight(52);
    column->addWidget(m_start);
    m_failure = themedLabel(QStringLiteral("동의를 저장하지 못했습니다. 다시 시도해 주세요."), this,
                            VeltoTextStyles::bodySm(), &VeltoColors::danger);
    m_failure->setObjectName(QStringLiteral("consentFailure"));
    m_failure->setVisible(false);
    column->addWidget(m_failure);

    m_back = new QPushButton(QStringLiteral("돌아가기"), this);
    m_back->setObjectName(QStringLiteral("consentBack"));
    setButtonVariant(m_back, "text");
    m_back->setAccessibleName(m_back->text());
    column->addWidget(m_back);

    connect(m_box, &QCheckBox::toggled, this, [this](bool on) {
        m_confirmed = on;
        refresh();
    });
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    // Back and close share one cancel handler, and a missing onCancel makes both buttons do
    // nothing.
    for (QPushButton *b : {m_back, m_close})
        connect(b, &QPushButton::clicked, this, [this] {
            if (m_onCancel)
                m_onCancel();
        });
    // Runs once at construction so the start button begins disabled until the box is ticked.
    refresh();
}

void ConsentGate::refresh() { m_start->setEnabled(m_confirmed && !m_saving); }

void ConsentGate::start()
{
    // Extra clicks during a save, or a start while the box is unticked, are dropped here as well
    // as by the disabled button.
    if (!m_confirmed || m_saving)
        return;
    // m_saving is set before the save so refresh disables start and a second click cannot store
    // consent twice.
    m_saving = true;
    m_failure->setVisible(false);
    m_start->setBusy(true);
    refresh();
    try {
        saveConsent(*m_store, m_forVideo);
    } catch (const std::exception &e) {
        // A consent that was not kept is not taken: the gate stays and says so.
        qDebug().noquote() << "[ConsentGate] consent not stored:" << e.what();
        // All saving state is undone so the user can retry with the box still ticked.
        m_saving = false;
        m_start->setBusy(false);
        m_failure->setVisible(true);
        refresh();
        return;
    }
    // After success, m_saving stays true and the button stays busy, so start remains disabled
    // while the accepted callback takes over.
    if (m_onAccepted)
        m_onAccepted();
}

void ConsentGate::keyPressEvent(QKeyEvent *e)
{
    // Escape cancels only when a cancel callback exists; otherwise the key goes to QWidget's
    // default handling.
    if (e->key() == Qt::Key_Escape && m_onCancel) {
        m_onCancel();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
