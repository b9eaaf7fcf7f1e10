#include "admin/ui/admin_console_screen.h"

#include "admin/admin_api_service.h"
#include "admin/admin_texts.h"
#include "admin/staff_elevation.h"
#include "foundation/foundation_providers.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace at = admin_text;

namespace {

// The glyph on an accent tile at the start of an entry.
class ConsoleEntryTile : public QWidget {
public:
    ConsoleEntryTile(VeltoGlyph glyph, QWidget *parent) : QWidget(parent), m_glyph(glyph) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().accent);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        paintVeltoGlyph(p, QRectF(10, 10, 20, 20), m_glyph, veltoColors().onAccent);
    }

private:
    VeltoGlyph m_glyph;
};

} // namespace

AdminPermChip::AdminPermChip(const QString &permission, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("adminPermChip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    auto *lock = new QLabel(this);
    onThemeChanged(lock, [lock] {
        lock->setPixmap(veltoGlyph(VeltoGlyph::Lock, 12, veltoColors().textSecondary, lock->devicePixelRatioF()));
    });
    row->addWidget(lock);
    m_label =
        themedLabel(at::kPermChipPrefix + permission, this, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary);
    // The moderation entry's two permissions wrap on a narrow window.
    row->addWidget(m_label, 1);
    setAccessibleName(m_label->text());
}

QString AdminPermChip::text() const { return m_label->text(); }

AdminConsoleScreen::AdminConsoleScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_holder(staffElevationProvider(c))
{
    setObjectName(QStringLiteral("AdminConsoleScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(at::kConsoleTitle, this);
    if (m_nav && m_nav->canPop())
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    outer->addWidget(bar);
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 24), 12);
    outer->addWidget(body.scroll, 1);
    m_column = body.content;
    body.column->addWidget(new VeltoDisclosureBanner(at::kConsoleBanner, body.content));
    m_elevation = themedLabel(QString(), body.content, VeltoTextStyles::labelMd(), &VeltoColors::success);
    m_elevation->setObjectName(QStringLiteral("adminElevationLive"));
    body.column->addWidget(m_elevation);
    body.column->addWidget(new VeltoSectionHeader(at::kConsoleSection, std::nullopt, body.content));
    addEntry(int(VeltoGlyph::Group), at::kEntryRbacTitle, at::kEntryRbacSubtitle, at::kPermRbacManage,
             QStringLiteral("/admin/rbac"));
    addEntry(int(VeltoGlyph::Archive), at::kEntryAuditTitle, at::kEntryAuditSubtitle, at::kPermAuditRead,
             QStringLiteral("/admin/audit"));
    addEntry(int(VeltoGlyph::Flag), at::kEntryModerationTitle, at::kEntryModerationSubtitle, at::kPermModeration,
             QStringLiteral("/admin/moderation"));
    addEntry(int(VeltoGlyph::Check), at::kEntryStepUpTitle, at::kEntryStepUpSubtitle, at::kPermAdmin,
             QStringLiteral("/admin/step-up"));
    body.column->addStretch(1);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });

    connect(m_holder.get(), &StaffElevation::changed, this, &AdminConsoleScreen::showElevation);
    // The minutes left count down while the console is on show.
    m_tick = clockProvider(m_c)->periodic(15'000, this, [this] { showElevation(); });
    showElevation();
    if (!m_entries.isEmpty())
        setFocusProxy(m_entries.first());
}

AdminConsoleScreen::~AdminConsoleScreen() = default;

void AdminConsoleScreen::addEntry(int glyph, const QString &title, const QString &subtitle, const QString &permission,
                                  const QString &path)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ConsoleEntryTile(VeltoGlyph(glyph), content), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(themedLabel(title, content, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    texts->addWidget(themedLabel(subtitle, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    auto *chip = new AdminPermChip(permission, content);
    texts->addWidget(chip);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(content);
    onThemeChanged(chevron, [chevron] {
        chevron->setPixmap(
            veltoGlyph(VeltoGlyph::Chevron, 16, veltoColors().textTertiary, chevron->devicePixelRatioF()));
    });
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    content->setAccessibleName(title);
    auto *card = new VeltoQuietCard(content, std::nullopt, [this, path] {
        if (m_nav)
            m_nav->push(path);
    });
    card->setParent(m_column);
    card->setAccessibleDescription(subtitle + QStringLiteral(" · ") + chip->text());
    static_cast<QVBoxLayout *>(m_column->layout())->addWidget(card);
    m_entries.append(card);
}

QList<AdminPermChip *> AdminConsoleScreen::chips() const { return findChildren<AdminPermChip *>(); }

void AdminConsoleScreen::showElevation()
{
    const std::optional<int> minutes = m_holder->minutesLeft();
    m_elevation->setVisible(minutes.has_value());
    if (minutes)
        m_elevation->setText(at::kElevationLivePrefix + QString::number(*minutes) + at::kMinutesSuffix);
    m_elevation->setAccessibleName(m_elevation->text());
}

void AdminConsoleScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
