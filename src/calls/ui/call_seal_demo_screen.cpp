/*
 * Shows each caller seal state side by side with an explanation, on the call screen's background.
 * A top bar holds a back button only when a navigator is given and can pop, plus a title. Below
 * it, three rows pair a seal widget with a title and subtitle. Stretches between the rows share
 * out the spare height evenly. Only the amber row gets an info button, which opens the amber
 * sheet, and only the red row gets a note under its seal.
 */
#include "calls/ui/call_seal_demo_screen.h"

#include "calls/ui/call_seal_sheets.h"
#include "calls/ui/call_seal_widget.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// The alpha fades the white text through the label's palette: 0.6 gives alpha 153. The font keeps
// the bodyMd family but takes its pixel size and weight from the arguments.
QLabel *whiteText(const QString &value, int px, bool semiBold, double alpha, QWidget *parent)
{
    auto *l = new QLabel(value, parent);
    QFont f = VeltoTextStyles::bodyMd().font();
    f.setPixelSize(px);
    f.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    l->setFont(f);
    QPalette p = l->palette();
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    p.setColor(QPalette::WindowText, white);
    l->setPalette(p);
    return l;
}

} // namespace

CallSealDemoScreen::CallSealDemoScreen(NavigatorModel *navigator, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CallSealDemoScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 16, 0);
    // Without a navigator, or with nothing beneath this page, the bar shows only the title.
    if (navigator && navigator->canPop()) {
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setText(QStringLiteral("‹"));
        back->setAccessibleName(QStringLiteral("뒤로"));
        back->setAutoRaise(true);
        back->setFixedSize(44, 44);
        QPalette bp = back->palette();
        bp.setColor(QPalette::ButtonText, Qt::white);
        back->setPalette(bp);
        connect(back, &QToolButton::clicked, this, [navigator] { navigator->pop(); });
        barRow->addWidget(back);
    }
    barRow->addWidget(whiteText(QStringLiteral("발신자 확인"), 18, true, 1.0, bar));
    barRow->addStretch(1);
    outer->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 0);
    outer->addLayout(body, 1);

    struct Row {
        CallSealState state;
        QString title;
        QString subtitle;
    };
    // The order of these rows sets the order of m_seals and of the rows on screen.
    const Row rows[3] = {
        {CallSealState::green, QStringLiteral("GREEN — 검증됨"), QStringLiteral("이 기기에서 발신 · 정상 통화")},
        {CallSealState::amber, QStringLiteral("AMBER — 확인 필요"), QStringLiteral("텍스트 없음 · ⓘ 아이콘만")},
        {CallSealState::red, QStringLiteral("RED — 발신자 확인 불가"), QStringLiteral("정적 · 애니메이션 없음")},
    };
    body->addStretch(1);
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        auto *leading = new QWidget(this);
        auto *leadingColumn = new QVBoxLayout(leading);
        leadingColumn->setContentsMargins(0, 0, 0, 0);
        leadingColumn->setSpacing(6);
        auto *sealHolder = new QWidget(leading);
        // The 84 px holder keeps the seal at a (10, 10) inset and leaves room for the 44 px info
        // target in its corner.
        sealHolder->setFixedSize(84, 84);
        m_seals[i] = new CallSealWidget(rows[i].state, CallSealWidget::kDefaultSize, sealHolder);
        m_seals[i]->move(10, 10);
        if (rows[i].state == CallSealState::amber) {
            auto *info = new QToolButton(sealHolder);
            info->setObjectName(QStringLiteral("sealInfoButton"));
            info->setFixedSize(44, 44);
            info->setAutoRaise(true);
            info->setIcon(veltoGlyphIcon(VeltoGlyph::Info, 20, Qt::white, devicePixelRatioF(), GlyphWeight::Bold));
            info->setIconSize(QSize(20, 20));
            markAccessibleButton(info, QStringLiteral("발신자 정보 확인"));
            // At the holder's top right corner, inside it: a target cut off at the edge
            // is only partly pressable.
            info->move(84 - 44, 0);
            // The last button created is kept in m_info; only the amber row creates one.
            connect(info, &QToolButton::clicked, this, [this] { showCallSealAmberSheet(this); });
            m_info = info;
        }
        leadingColumn->addWidget(sealHolder, 0, Qt::AlignHCenter);
        if (rows[i].state == CallSealState::red) {
            // The red row's note is 12 px white at 80% opacity, centred under its seal.
            QLabel *note = whiteText(QStringLiteral("통화를 종료하고 직접 확인하세요."), 12, false, 0.8, leading);
            note->setAlignment(Qt::AlignHCenter);
            leadingColumn->addWidget(note);
        }
        row->addWidget(leading, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        // Titles are 15 px semibold white; subtitles are 12 px at 60% opacity.
        texts->addWidget(whiteText(rows[i].title, 15, true, 1.0, this));
        texts->addWidget(whiteText(rows[i].subtitle, 12, false, 0.6, this));
        row->addLayout(texts, 1);
        body->addLayout(row);
        // A stretch after every row, plus the one before the first row, spreads the three rows
        // evenly down the body.
        body->addStretch(1);
    }

    // The background is set from the theme's call colour, so the demo matches the live call screen
    // as themes change.
    onThemeChanged(this, [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, veltoColors().callBackground);
        setPalette(p);
    });
}

} // namespace velto
