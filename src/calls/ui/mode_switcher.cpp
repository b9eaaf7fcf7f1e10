/*
 * Draws the mode tab bar: three flat buttons of equal width, each with an icon, a label when the
 * bar is wide enough, and an accessible name. Behind them sits a painted background with an accent
 * bar under the selected tab. The widget only mirrors state given to it: a tap reports the tab's
 * mode through onChanged, and the selection moves only when the owner calls setMode. Every state
 * change and every resize goes through refresh, which restyles all three tabs from m_mode and
 * m_videoDisabled. A disabled video tab is dimmed and never drawn as selected, and a tap on it
 * shows a toast instead of reporting.
 */
#include "calls/ui/mode_switcher.h"

#include "calls/ui/call_icons.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace velto {

namespace {

// Labels are indexed by int(OpenChatMode), so their order must match the enum's values, which is
// also the order in which the tabs are built.
const std::array<QString, 3> &modeLabels()
{
    static const std::array<QString, 3> labels{QStringLiteral("채팅"), QStringLiteral("영상통화"),
                                               QStringLiteral("음성통화")};
    return labels;
}

// Each of the three modes gets an 18-pixel icon in the given colour. The empty pixmap after the
// switch is reached only for a value outside those three cases.
QPixmap modeIcon(OpenChatMode mode, const QColor &colour, qreal dpr)
{
    switch (mode) {
    case OpenChatMode::chat:
        return veltoGlyph(VeltoGlyph::ChatBubble, 18, colour, dpr);
    case OpenChatMode::video:
        return veltoGlyph(VeltoGlyph::CallVideo, 18, colour, dpr);
    case OpenChatMode::voice:
        return callIconPixmap(CallIcon::mic, 18, colour, dpr);
    }
    return {};
}

} // namespace

// pick returns the Korean or the English text, depending on the app's language.
QString ModeSwitcher::videoDisabledMessage()
{
    return AppLocalizations::of().pick(
        QStringLiteral("영상통화는 아직 준비 중입니다. 음성통화와 채팅은 이용하실 수 있어요."),
        QStringLiteral("Video call isn't ready yet. Voice call and chat are still available."));
}

QString ModeSwitcher::videoDisabledSpokenLabel()
{
    return AppLocalizations::of().pick(QStringLiteral("영상통화 탭, 준비 중, 비활성"),
                                       QStringLiteral("Video call tab, coming soon, disabled"));
}

ModeSwitcher::ModeSwitcher(OpenChatMode mode, bool videoDisabled, std::function<void(OpenChatMode)> onChanged,
                           QWidget *parent)
    : QWidget(parent), m_mode(mode), m_videoDisabled(videoDisabled), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("ModeSwitcher"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto *tab = new QPushButton(this);
        tab->setObjectName(QStringLiteral("modeTab%1").arg(i));
        tab->setFlat(true);
        tab->setFocusPolicy(Qt::StrongFocus);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tab->setIconSize(QSize(18, 18));
        // Tab i stands for OpenChatMode(i), so m_tabs, the labels and the icons all share one
        // index.
        const auto m = OpenChatMode(i);
        // A tap does not select anything here; it only reports the mode, and the owner is expected
        // to call setMode. On the disabled video tab the tap shows the toast and reports nothing.
        connect(tab, &QPushButton::clicked, this, [this, m] {
            if (m == OpenChatMode::video && m_videoDisabled) {
                VeltoToast::show(this, videoDisabledMessage());
                return;
            }
            // The haptic tick has no counterpart on the desktop.
            if (m_onChanged)
                m_onChanged(m);
        });
        m_tabs[size_t(i)] = tab;
        row->addWidget(tab, 1);
    }
    // refresh runs only after the loop, because it reads every slot of m_tabs.
    refresh();
}

void ModeSwitcher::setMode(OpenChatMode mode)
{
    m_mode = mode;
    refresh();
}

void ModeSwitcher::setVideoDisabled(bool disabled)
{
    m_videoDisabled = disabled;
    refresh();
}

// For example, mode video with video disabled gives nullopt, while mode voice with video disabled
// gives voice.
std::optional<OpenChatMode> ModeSwitcher::shownSelected() const
{
    if (m_mode == OpenChatMode::video && m_videoDisabled)
        return std::nullopt;
    return m_mode;
}

// At a width of 300 only icons show; at 320 or more the labels come back.
bool ModeSwitcher::labelsShown() const { return width() >= kLabelMinWidth; }

void ModeSwitcher::refresh()
{
    const VeltoColors &c = veltoColors();
    const std::optional<OpenChatMode> selected = shownSelected();
    for (int i = 0; i < 3; ++i) {
        QPushButton *tab = m_tabs[size_t(i)];
        const auto m = OpenChatMode(i);
        const bool disabled = m == OpenChatMode::video && m_videoDisabled;
        // An empty optional equals no mode, so when nothing is shown as selected every tab takes
        // the tertiary colour.
        const bool isSelected = selected == m;
        QColor colour = isSelected ? c.textPrimary : c.textTertiary;
        // The disabled video tab keeps its selected or unselected colour, but at 40% opacity.
        if (disabled)
            colour.setAlphaF(0.4);
        tab->setIcon(QIcon(modeIcon(m, colour, devicePixelRatioF())));
        // labelsShown depends on the current width, which is why resizeEvent also calls refresh.
        tab->setText(labelsShown() ? modeLabels()[size_t(i)] : QString());
        QPalette p = tab->palette();
        p.setColor(QPalette::ButtonText, colour);
        tab->setPalette(p);
        // The disabled video tab gets the spoken disabled label. Every other tab gets its label
        // plus " 탭", with ", 선택됨" added only on the selected tab.
        tab->setAccessibleName(disabled ? videoDisabledSpokenLabel()
                                        : modeLabels()[size_t(i)] + QStringLiteral(" 탭") +
                                              (isSelected ? QStringLiteral(", 선택됨") : QString()));
    }
    // The accent bar is painted in paintEvent, not by the tabs, so a repaint is needed for it to
    // follow the selection.
    update();
}

void ModeSwitcher::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    refresh();
}

void ModeSwitcher::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background colour is chosen from the current theme's darkness.
    p.fillRect(rect(), currentVeltoTheme().isDark() ? QColor(0x2A, 0x30, 0x3A) : QColor(0xF3, 0xEC, 0xDF));
    if (const std::optional<OpenChatMode> selected = shownSelected()) {
        const QPushButton *tab = m_tabs[size_t(int(*selected))];
        // A 4-pixel accent bar runs along the bottom edge, across the selected tab's x and width.
        // No bar is drawn when shownSelected is empty.
        p.fillRect(QRect(tab->x(), height() - 4, tab->width(), 4), veltoColors().accent);
    }
}

} // namespace velto
