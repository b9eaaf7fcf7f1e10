/*
 * Fills the window with a blocking page that asks for an update before the app can be used. A
 * centred column shows the emblem, wordmark, divider, title, body, an optional version line and an
 * update button. The button opens the notifier's download page through launchUpdateDownload. The
 * version line follows every notifier state through apply, and applyTheme restyles the colours and
 * fonts. Back keys and the mouse back button close the whole window instead of navigating.
 */
#include "app/ui/update_required_screen.h"

#include "app/ui/update_banner.h"
#include "core/core_providers.h"
#include "ui/widgets/velto_connection_emblem.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velto {

namespace {

QLabel *centredLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The version line carries the service's notes: text only, never markup.
    label->setTextFormat(Qt::PlainText);
    // Word wrap with centring lets long localised or service-provided text break over several
    // lines inside the 32-pixel side margins.
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString UpdateRequiredScreen::titleText() { return QStringLiteral("앱을 업데이트해 주세요"); }

QString UpdateRequiredScreen::bodyText()
{
    return QStringLiteral("계속 사용하려면 최신 버전이 필요해요. 업데이트 후 돌아오면 그대로 이어서 쓸 수 있어요.");
}

UpdateRequiredScreen::UpdateRequiredScreen(AppContainer &container, QWidget *parent)
    : UpdateRequiredScreen(appUpdateProvider(container), parent)
{}

UpdateRequiredScreen::UpdateRequiredScreen(AppUpdateNotifier &updates, QWidget *parent)
    : QWidget(parent), m_updates(&updates)
{
    setObjectName(QStringLiteral("UpdateRequiredScreen"));
    // The background is painted from the palette's Window colour, which applyTheme sets to the
    // surface colour.
    setAutoFillBackground(true);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(32, 0, 32, 0);
    page->setSpacing(0);
    // Equal stretches above the emblem and below the button keep the column vertically centred.
    page->addStretch(1);

    auto *emblem = new VeltoConnectionEmblem(56, this);
    page->addWidget(emblem, 0, Qt::AlignHCenter);
    page->addSpacing(16);
    m_mark = centredLabel(QStringLiteral("VELTO"), "updateRequiredMark", this);
    page->addWidget(m_mark);
    page->addSpacing(24);
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    page->addWidget(m_divider);
    page->addSpacing(24);
    m_title = centredLabel(titleText(), "updateRequiredTitle", this);
    page->addWidget(m_title);
    page->addSpacing(12);
    m_body = centredLabel(bodyText(), "updateRequiredBody", this);
    page->addWidget(m_body);
    // The gap is its own widget, not plain spacing, so apply can hide it along with an empty
    // version line.
    m_versionGap = new QWidget(this);
    m_versionGap->setFixedHeight(8);
    page->addWidget(m_versionGap);
    m_version = centredLabel(QString(), "updateRequiredVersion", this);
    page->addWidget(m_version);
    page->addSpacing(32);
    m_button = new QPushButton(QStringLiteral("지금 업데이트"), this);
    m_button->setObjectName(QStringLiteral("updateRequiredButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    // Expanding fills the width between the page margins; Fixed leaves the height to the style
    // sheet.
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_updates)
            launchUpdateDownload(m_updates->state()); // nothing happens without a usable address
    });
    page->addWidget(m_button);
    page->addStretch(1);

    // There is nowhere to go back to: a back request closes the application.
    for (const QKeySequence &key : {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
        auto *shortcut = new QShortcut(key, this);
        // The shortcuts only fire while focus is on this screen or one of its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &UpdateRequiredScreen::requestBack);
    }

    onThemeChanged(this, [this] { applyTheme(); });
    // The state is applied once at construction, so the version line is correct before the first
    // change arrives.
    connect(&updates, &AppUpdateNotifier::changed, this, [this](const AppUpdateState &state) { apply(state); });
    apply(updates.state());
}

void UpdateRequiredScreen::applyTheme()
{
    const VeltoColors &c = veltoColors();
    QPalette p = palette();
    p.setColor(QPalette::Window, c.surface);
    setPalette(p);
    QPalette d = m_divider->palette();
    d.setColor(QPalette::Window, c.border);
    m_divider->setPalette(d);
    styleLabel(m_mark, VeltoTextStyles::labelLg().withLetterSpacing(0.88), c.textPrimary);
    styleLabel(m_title, VeltoTextStyles::titleLg(), c.textPrimary);
    styleLabel(m_body, VeltoTextStyles::bodyMd(), c.textSecondary);
    styleLabel(m_version, VeltoTextStyles::labelSm(), c.textTertiary);
    const VeltoTextStyle &label = VeltoTextStyles::labelLg();
    const int px = std::max(1, int(std::lround(label.size * VeltoTextStyles::textScale())));
    // The label's line with 16 above and below, and at least the filled buttons' 52.
    const int height = std::max(VeltoTheme::kButtonHeight, int(std::ceil(label.lineHeight())) + 32);
    // The chained arg calls fill the lowest remaining placeholders in order: %1 to %3 first (%2 in
    // both places), then %4 and %5, then %6 to %8, and %9 last. The hover colour is the accent
    // moved 8% toward the on-accent colour.
    m_button->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: %2; border: 2px solid %2;"
            " border-radius: 12px; padding: 0px 16px; min-height: %9px; max-height: %9px; font-family: \"%3\";"
            " font-size: %4px; font-weight: %5; }"
            " QPushButton:hover { background: %6; border-color: %6; }"
            " QPushButton:focus { border-color: %7; }"
            " QPushButton:pressed { background: %8; border-color: %8; }")
            .arg(cssColor(c.onAccent), cssColor(c.accent), label.family)
            .arg(px)
            .arg(label.weight)
            .arg(cssColor(lerpColor(c.accent, c.onAccent, 0.08)), cssColor(c.textPrimary),
                 cssColor(c.accentStrong))
            .arg(height - 4)); // the style sheet's height excludes the border
}

void UpdateRequiredScreen::apply(const AppUpdateState &state)
{
    const QString line = updateRequiredVersionLine(state);
    m_version->setText(line);
    // An empty line hides both the label and its 8-pixel gap, so the body sits directly above the
    // button spacing.
    m_version->setVisible(!line.isEmpty());
    m_versionGap->setVisible(!line.isEmpty());
}

void UpdateRequiredScreen::requestBack()
{
    qDebug().noquote() << "[UpdateRequiredScreen] back refused: closing the application";
    // Closes the top-level window that holds this screen, not only the screen itself.
    if (QWidget *w = window())
        w->close();
}

void UpdateRequiredScreen::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::BackButton) {
        // Accepting the event keeps the back click from also reaching the parent widgets.
        e->accept();
        requestBack();
        return;
    }
    QWidget::mousePressEvent(e);
}

} // namespace velto
