/*
 * Builds the identity-verification information page. A scrolling column holds a badge, a heading,
 * an explanation, two NoteBox callouts, an adult-verification switch and a closing button. Texts
 * are set as Korean–English pairs, which changeEvent re-translates on a language change. The theme
 * callback redraws the badge and re-styles the page background and the close button. The only
 * action is the close button, which pops the navigator; the switch is reachable only through
 * adultSwitch(). The container argument is unused.
 */
#include "onboarding/ui/identity_verify_screen.h"

#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"
#include "ui/widgets/scroll_column.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// A rounded box on a fill (and an optional border) with an icon and a text beside it.
class NoteBox : public QWidget {
public:
    // The icon keeps its fixed square at the top of the row while the content takes all remaining
    // width (stretch 1). inset sets equal margins on every side, 12 or 16 px in this file.
    NoteBox(OnboardingIcon icon, int iconSize, bool accentTint, QWidget *content, int inset, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_tint(accentTint), m_iconLabel(new QLabel(this))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(inset, inset, inset, inset);
        row->setSpacing(10);
        m_iconLabel->setFixedSize(iconSize, iconSize);
        row->addWidget(m_iconLabel, 0, Qt::AlignTop);
        row->addWidget(content, 1);
        // The icon pixmap is rebuilt on every theme change, in the current accent or secondary
        // text colour and at the widget's device pixel ratio, so it stays sharp on high-density
        // screens.
        onThemeChanged(this, [this] {
            const VeltoColors &c = veltoColors();
            m_iconLabel->setPixmap(
                onboardingIcon(m_icon, m_iconSize, m_tint ? c.accent : c.textSecondary, devicePixelRatioF()));
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rect is inset by half a pixel so the 1 px border falls on pixel centres and is not
        // clipped at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // A tinted box gets the subtle accent fill and no border; an untinted one gets the surface
        // fill plus a border.
        p.fillPath(path, m_tint ? c.accentSubtle : c.surface);
        if (!m_tint) {
            p.setPen(QPen(c.border, 1));
            p.drawPath(path);
        }
    }

private:
    OnboardingIcon m_icon;
    int m_iconSize;
    bool m_tint;
    QLabel *m_iconLabel;
};

QLabel *paragraph(QWidget *parent, const VeltoTextStyle &style, QColor (*color)(), double lineHeight)
{
    // Derives a copy of the style with the given line height (1.5 to 1.6 in this file) and builds
    // a themed label from it. The colour is passed as a function, the form styledLabel takes.
    return styledLabel(parent, style.withHeight(lineHeight), color);
}

} // namespace

IdentityVerifyScreen::IdentityVerifyScreen(AppContainer &, NavigatorModel &navigator, bool isOnboarding,
                                           QWidget *parent)
    : QWidget(parent), m_nav(navigator), m_isOnboarding(isOnboarding), m_adult(new QCheckBox), m_close(new QPushButton)
{
    setObjectName(QStringLiteral("IdentityVerifyScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new OnboardingAppBar(QStringLiteral("본인인증"), QStringLiteral("Identity verification")));
    // makeScrollColumn returns the scroll area, its content widget and that widget's column.
    // Labels are parented to content so they scroll with it.
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 0);
    outer->addWidget(body.scroll, 1);
    QWidget *content = body.content;
    QVBoxLayout *col = body.column;

    col->addSpacing(8);
    auto *badge = new QLabel(content);
    // Only the size is set here; the pixmap comes from the theme callback below.
    badge->setFixedSize(40, 40);
    col->addWidget(badge);
    col->addSpacing(12);
    auto *heading = styledLabel(content, VeltoTextStyles::displayMd(), textPrimaryColor);
    setTextPair(heading, QStringLiteral("선택사항 — 검증 배지 받기"),
                QStringLiteral("Optional — get a verified badge"));
    col->addWidget(heading);
    col->addSpacing(8);
    // Line height 1.55 for the main explanation.
    auto *para = paragraph(content, VeltoTextStyles::bodyMd(), textSecondaryColor, 1.55);
    setTextPair(para,
                QStringLiteral("본인인증은 의무가 아닙니다. 오픈채팅·거래 등에서 \"검증된 사람\"으로 보이고 싶을 때만 "
                               "하면 됩니다. 안 해도 모든 보안 기능은 동일하게 작동합니다."),
                QStringLiteral("Identity verification isn't required. Do it only if you want to appear as a \"verified "
                               "person\" in open chats, trades, and the like. Without it, every security feature still "
                               "works exactly the same."));
    col->addWidget(para);
    col->addSpacing(16);
    auto *promise = paragraph(content, VeltoTextStyles::bodySm(), textPrimaryColor, 1.5);
    // withKoreanParticle attaches the topic particle that fits kProductName. Only the Korean text
    // is built from the constant.
    setTextPair(promise,
                withKoreanParticle(kProductName, KoreanParticle::Topic) +
                    QStringLiteral(" 당신의 실명·주민번호를 저장하지 않습니다. 그래서 유출될 신원정보가 없어요. "
                                   "확인만 하고 바로 잊어요. VELTO 팀이 만들어 운영해요."),
                QStringLiteral("VELTO doesn't store your real name or national ID number, so there's no identity data "
                               "to leak. We just check, then forget right away. Built and run by the VELTO team."));
    // An accent-tinted box with a 16 px icon and a 12 px inset.
    col->addWidget(new NoteBox(OnboardingIcon::Badge, 16, true, promise, 12, content));
    col->addSpacing(20);

    // The adult-verification switch: nothing on this client depends on it.
    auto *switchRow = new QWidget(content);
    auto *sr = new QHBoxLayout(switchRow);
    sr->setContentsMargins(0, 0, 0, 0);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    auto *switchTitle = styledLabel(switchRow, VeltoTextStyles::bodyMd(), textPrimaryColor);
    setTextPair(switchTitle, QStringLiteral("성인 인증(골드 등급)도 함께"),
                QStringLiteral("Include adult verification (Gold tier) too"));
    auto *switchSub = styledLabel(switchRow, VeltoTextStyles::bodyXs(), textTertiaryColor);
    setTextPair(switchSub, QStringLiteral("만 18세 이상 확인 — 성인 전용 콘텐츠 접근 허용"),
                QStringLiteral("Confirms you're 18 or older — grants access to adults-only content"));
    switchTexts->addWidget(switchTitle);
    switchTexts->addWidget(switchSub);
    sr->addLayout(switchTexts, 1);
    // Reparented into the switch row, to the right of the texts, which take the stretch.
    m_adult->setParent(switchRow);
    m_adult->setObjectName(QStringLiteral("verifyAdultSwitch"));
    m_adult->setFocusPolicy(Qt::StrongFocus);
    // The accessible name repeats the visible title because the checkbox has no text of its own.
    setAccessiblePair(m_adult, QStringLiteral("성인 인증(골드 등급)도 함께"),
                      QStringLiteral("Include adult verification (Gold tier) too"));
    sr->addWidget(m_adult);
    col->addWidget(switchRow);
    col->addSpacing(20);

    auto *mobile = paragraph(content, VeltoTextStyles::bodySm(), textSecondaryColor, 1.6);
    setTextPair(mobile,
                QStringLiteral("본인인증은 모바일(iOS / Android) 앱에서만 가능합니다.\n스마트폰에서 ") +
                    withKoreanParticle(kProductName, KoreanParticle::Object) + QStringLiteral(" 열어 진행해 주세요."),
                QStringLiteral("Identity verification is available only in the mobile (iOS / Android) app.\nPlease "
                               "open VELTO on your smartphone to continue."));
    // An untinted, bordered box with an 18 px phone icon and a 16 px inset.
    auto *mobileBox = new NoteBox(OnboardingIcon::Phone, 18, false, mobile, 16, content);
    mobileBox->setObjectName(QStringLiteral("verifyMobileOnly"));
    col->addWidget(mobileBox);
    col->addSpacing(16);
    // Together with the line above, this leaves 24 px before the close button.
    col->addSpacing(8);

    m_close->setParent(content);
    m_close->setObjectName(QStringLiteral("verifyClose"));
    setButtonVariant(m_close, "text");
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setAutoDefault(false);
    // The onboarding route offers to postpone and the profile route offers a plain close; both
    // only pop.
    if (isOnboarding)
        setTextPair(m_close, QStringLiteral("나중에 하기"), QStringLiteral("Later"));
    else
        setTextPair(m_close, QStringLiteral("닫기"), QStringLiteral("Close"));
    col->addWidget(m_close, 0, Qt::AlignHCenter);
    // The trailing stretch keeps the column packed at the top when the viewport is taller than the
    // content.
    col->addStretch(1);

    // It closes only when there is a screen beneath it to return to.
    connect(m_close, &QPushButton::clicked, this, [this] { m_nav.pop(); });
    // The callback also re-applies the close button's font and colour, because its stylesheet
    // colour has to be rebuilt from the new theme.
    onThemeChanged(this, [this, badge] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        badge->setPixmap(onboardingIcon(OnboardingIcon::PremiumBadge, 40, c.accent, devicePixelRatioF()));
        m_close->setFont(VeltoTextStyles::labelLg().font());
        m_close->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
    });
}

void IdentityVerifyScreen::changeEvent(QEvent *e)
{
    // Re-applies every text set with setTextPair before the base class handles the event.
    if (e->type() == QEvent::LanguageChange)
        retranslateTextPairs(this);
    QWidget::changeEvent(e);
}

} // namespace velto
