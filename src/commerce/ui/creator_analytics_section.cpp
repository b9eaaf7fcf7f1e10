#include "commerce/ui/creator_analytics_section.h"

#include "commerce/content_providers.h"
#include "commerce/ui/commerce_texts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velto {

namespace atext = commerce_text;

namespace {
constexpr int kBarRowHeight = 20;
constexpr int kBarRowGap = 8;
constexpr int kBarLabelWidth = 60;
constexpr int kBarCountWidth = 36;

QFrame *analyticsFrame(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    onThemeChanged(frame, [frame, name] {
        const VeltoColors &colors = veltoColors();
        frame->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                                 .arg(QString::fromLatin1(name), cssColor(colors.surface), cssColor(colors.border)));
    });
    return frame;
}
} // namespace

double analyticsBarShare(qint64 count, qint64 largest)
{
    const double share = double(count) / double(std::max<qint64>(largest, 1));
    return std::clamp(share, 0.02, 1.0);
}

AnalyticsBars::AnalyticsBars(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AnalyticsBars::setCounts(QList<QPair<QString, qint64>> counts)
{
    m_counts = std::move(counts);
    QStringList spoken;
    for (const auto &[type, count] : std::as_const(m_counts))
        spoken << atext::contentTypeLabel(type) + QLatin1Char(' ') + QString::number(count);
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    updateGeometry();
    update();
}

QSize AnalyticsBars::sizeHint() const
{
    const int rows = int(m_counts.size());
    return {240, rows == 0 ? 0 : rows * kBarRowHeight + (rows - 1) * kBarRowGap};
}

void AnalyticsBars::paintEvent(QPaintEvent *)
{
    const VeltoColors &colors = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qint64 largest = 0;
    for (const auto &entry : std::as_const(m_counts))
        largest = std::max(largest, entry.second);
    int y = 0;
    for (const auto &[type, count] : std::as_const(m_counts)) {
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(colors.textSecondary);
        const QRect labelBox(0, y, kBarLabelWidth, kBarRowHeight);
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(atext::contentTypeLabel(type), Qt::ElideRight, kBarLabelWidth));
        const QRectF track(kBarLabelWidth, y + (kBarRowHeight - 8) / 2.0,
                           std::max(0, width() - kBarLabelWidth - kBarCountWidth - 8), 8);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceMuted);
        p.drawRoundedRect(track, 4, 4);
        p.setBrush(colors.accent);
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * analyticsBarShare(count, largest), 8), 4,
                          4);
        p.setPen(colors.textPrimary);
        p.drawText(QRect(width() - kBarCountWidth, y, kBarCountWidth, kBarRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(count));
        y += kBarRowHeight + kBarRowGap;
    }
}

CreatorAnalyticsSection::CreatorAnalyticsSection(AppContainer &c, QWidget *parent) : QWidget(parent), m_c(c)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_loading = new SkeletonCard(SkeletonCardShape{3, false, 56, true, QMargins(16, 16, 16, 16)}, this);
    m_loading->setAccessibleName(atext::loading());
    outer->addWidget(m_loading);
    m_failed = new VeltoEmptyStateCard(veltoGlyphIcon(VeltoGlyph::Info, 48, veltoColors().textTertiary), std::nullopt,
                                       atext::statsFailed(), std::nullopt, {}, VeltoEmptyVariant::Empty, this);
    outer->addWidget(m_failed);

    m_loaded = new QWidget(this);
    auto *column = new QVBoxLayout(m_loaded);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFrame *totals = analyticsFrame(m_loaded, "analyticsTotals");
    auto *inner = new QVBoxLayout(totals);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(4);
    inner->addWidget(
        themedLabel(atext::totalDownloads(), totals, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_total = themedLabel(QString(), totals, VeltoTextStyles::displayMd(), &VeltoColors::textPrimary);
    inner->addWidget(m_total);
    inner->addSpacing(12);
    m_bars = new AnalyticsBars(totals);
    inner->addWidget(m_bars);
    column->addWidget(totals);

    m_weekly = new QWidget(m_loaded);
    auto *weekly = new QVBoxLayout(m_weekly);
    weekly->setContentsMargins(0, 16, 0, 0);
    weekly->setSpacing(8);
    weekly->addWidget(
        themedLabel(atext::weeklyTrend(), m_weekly, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
    QFrame *weeks = analyticsFrame(m_weekly, "analyticsWeeks");
    m_weekColumn = new QVBoxLayout(weeks);
    m_weekColumn->setContentsMargins(16, 4, 16, 4);
    m_weekColumn->setSpacing(0);
    weekly->addWidget(weeks);
    column->addWidget(m_weekly);
    outer->addWidget(m_loaded);

    AsyncProvider<StudioAnalytics> &analytics = studioAnalyticsProvider(c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<StudioAnalytics>>>(c, studioAnalyticsProviderKey);
    connect(&analytics, &ChangeNotifier::changed, this, &CreatorAnalyticsSection::render);
    render();
}

CreatorAnalyticsSection::~CreatorAnalyticsSection() = default;

QString CreatorAnalyticsSection::face() const
{
    if (!m_failed->isHidden())
        return QStringLiteral("error");
    if (!m_loaded->isHidden())
        return QStringLiteral("loaded");
    return QStringLiteral("loading");
}

void CreatorAnalyticsSection::refresh() { studioAnalyticsProvider(m_c).invalidate(); }

void CreatorAnalyticsSection::render()
{
    const AsyncValue<StudioAnalytics> &v = studioAnalyticsProvider(m_c).value();
    const bool loaded = v.hasValue() && v.value;
    m_loading->setVisible(!v.hasError() && !loaded);
    m_failed->setVisible(v.hasError());
    m_loaded->setVisible(loaded);
    if (!loaded)
        return;
    const StudioAnalytics &a = *v.value;
    m_total->setText(QString::number(a.totalDownloads));
    m_total->setAccessibleName(atext::totalDownloads() + QLatin1Char(' ') + m_total->text());
    m_bars->setCounts(a.byType);
    m_bars->setVisible(!a.byType.isEmpty());
    qDeleteAll(m_weekRows);
    m_weekRows.clear();
    m_weekly->setVisible(!a.weekly.isEmpty());
    QWidget *weeks = m_weekColumn->parentWidget();
    for (qsizetype i = 0; i < a.weekly.size(); ++i) {
        const WeeklyRow &week = a.weekly[i];
        auto *row = new QFrame(weeks);
        row->setObjectName(QStringLiteral("analyticsWeek"));
        const bool last = i + 1 == a.weekly.size();
        row->setProperty("divided", !last);
        row->setStyleSheet(last ? QString()
                                : QStringLiteral("#analyticsWeek{border:none;border-bottom:1px solid %1;}")
                                      .arg(cssColor(veltoColors().border)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        line->addWidget(themedLabel(week.weekLabel, row, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        line->addStretch(1);
        line->addWidget(
            themedLabel(atext::timesCount(week.downloads), row, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
        row->setAccessibleName(week.weekLabel + QLatin1Char(' ') + atext::timesCount(week.downloads));
        m_weekColumn->addWidget(row);
        m_weekRows.append(row);
    }
}

} // namespace velto
