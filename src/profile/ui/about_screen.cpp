#include "profile/ui/about_screen.h"
#include "profile/profile_providers.h"

#include "ui/l10n/korean_particles.h"
#include "ui/widgets/icon_canvas.h"

#include "profile/ui/licence_page.h"
#include "profile/ui/licence_registry.h"
#include "foundation/build_config.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

namespace velto {

namespace {

const QString kTagline = QStringLiteral("가족을 지키는 조용한 메신저.");
const QString kPrivacyHeading =
    withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 당신을 모릅니다");
const QString kPrivacyNote =
    QStringLiteral("계정 생성에 전화번호·실명·이메일을 수집하지 않습니다. 신원은 기기에서 생성된 암호 키쌍입니다.");
const QString kRetentionNote = QStringLiteral(
    "단, 「개인정보보호법」 및 「정보통신망법(PCSA)」에 따라 접속 로그(IP 주소·접속 시간)는 12개월 보관 의무가 있습니다.");
const QString kLicencesLabel = QStringLiteral("오픈소스 라이선스");

QPixmap chevronRightPixmap(int size, const QColor &color, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF pts[] = {{s * 0.40, s * 0.28}, {s * 0.62, s * 0.5}, {s * 0.40, s * 0.72}};
    p.drawPolyline(pts, 3);
    return out;
}

// A hairline between the rows of a group.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(veltoColors().border, VeltoTheme::kDividerThickness));
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};

// A group: the surface box with a border, its children in a column with a
// divider between each two.
VeltoQuietCard *infoGroup(const QList<QWidget *> &children, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (i > 0)
            v->addWidget(new Divider(column));
        children[i]->setParent(column);
        v->addWidget(children[i]);
    }
    return new VeltoQuietCard(column, QMargins(0, 0, 0, 0), {}, parent);
}

// A label at the start and its value at the end.
QWidget *infoRow(const QString &label, QLabel *value)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 12);
    auto *l = new QLabel(label, row);
    value->setParent(row);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(l);
    h->addStretch(1);
    h->addWidget(value);
    onThemeChanged(row, [l, value] {
        const VeltoColors &c = veltoColors();
        styleLabel(l, VeltoTextStyles::bodyMd(), c.textSecondary);
        styleLabel(value, VeltoTextStyles::bodyMd(), c.textPrimary);
    });
    return row;
}

// The one tappable row of a group: its label and a chevron at the far end.
// A button to the keyboard (Tab, Space, Enter) and to assistive technology.
class TapRow : public QAbstractButton {
public:
    explicit TapRow(const QString &label)
    {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        onThemeChanged(this, [this] {
            setFont(VeltoTextStyles::bodyMd().font());
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {16 + fm.horizontalAdvance(text()) + 8 + 20 + 16, 12 + std::max(fm.height(), 20) + 12};
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), VeltoQuietCard::kRadius - 1,
                                VeltoQuietCard::kRadius - 1);
            p.fillPath(path, isDown() ? c.accentSubtle : c.accentOverlay);
        }
        const QRect inner = rect().adjusted(16, 12, -16, -12);
        p.setFont(font());
        p.setPen(c.textPrimary);
        p.drawText(inner.adjusted(0, 0, -28, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        p.drawPixmap(QPoint(inner.right() - 19, inner.center().y() - 9),
                     chevronRightPixmap(20, c.textTertiary, devicePixelRatioF()));
    }
};

} // namespace

AboutScreen::AboutScreen(AppContainer &container, QWidget *parent) : AboutScreen(container, Options{}, parent) {}

AboutScreen::AboutScreen(AppContainer &container, Options options, QWidget *parent)
    : QWidget(parent), m_registry(licenceRegistryProvider(container)), m_version(new QLabel(kNoVersion))
{
    setObjectName(QStringLiteral("AboutScreen"));
    setAutoFillBackground(true);
    m_version->setObjectName(QStringLiteral("aboutVersion"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAutoFillBackground(true);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    if (options.onBack) {
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("aboutBack"));
        back->setText(QStringLiteral("‹"));
        back->setToolTip(QStringLiteral("뒤로"));
        back->setAccessibleName(QStringLiteral("뒤로"));
        back->setAutoRaise(true);
        const std::function<void()> onBack = options.onBack;
        connect(back, &QToolButton::clicked, this, [onBack] { onBack(); });
        auto *escape =
            new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, back, &QToolButton::click);
        barRow->setContentsMargins(4, 0, 16, 0);
        barRow->addWidget(back);
    }
    auto *barTitle = new QLabel(kTitle, bar);
    barTitle->setObjectName(QStringLiteral("appBarTitle"));
    barRow->addWidget(barTitle);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(24);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // 1. Name and version.
    column->addWidget(infoGroup(
        {infoRow(QStringLiteral("앱 이름"), new QLabel(kAppName)), infoRow(QStringLiteral("버전"), m_version)},
        content));

    // 2. The tagline.
    auto *tagline = new QLabel(kTagline);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    column->addWidget(new VeltoQuietCard(tagline, QMargins(16, 16, 16, 16), {}, content));

    // 3. What the service knows and keeps.
    auto *privacy = new QWidget;
    auto *pv = new QVBoxLayout(privacy);
    pv->setContentsMargins(16, 16, 16, 16);
    pv->setSpacing(0);
    auto *heading = new QLabel(kPrivacyHeading, privacy);
    heading->setWordWrap(true);
    auto *note = new QLabel(privacy);
    note->setObjectName(QStringLiteral("aboutPrivacyNote"));
    note->setWordWrap(true);
    note->setTextFormat(Qt::RichText);
    const QString noteText = kPrivacyNote + QStringLiteral("\n\n") + kRetentionNote;
    note->setText(QStringLiteral("<div style=\"line-height:160%;\">%1</div>")
                      .arg(noteText.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))));
    note->setAccessibleName(noteText);
    pv->addWidget(heading);
    pv->addSpacing(8);
    pv->addWidget(note);
    column->addWidget(infoGroup({privacy}, content));

    // 4. The licences.
    auto *row = new TapRow(kLicencesLabel);
    row->setObjectName(QStringLiteral("aboutLicences"));
    m_licencesRow = row;
    connect(row, &QAbstractButton::clicked, this, &AboutScreen::openLicences);
    column->addWidget(infoGroup({row}, content));
    column->addStretch(1);

    onThemeChanged(this, [this, bar, barTitle, scroll, tagline, heading, note] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        scroll->viewport()->setPalette(pal);
        scroll->viewport()->setAutoFillBackground(true);
        QPalette barPal = bar->palette();
        barPal.setColor(QPalette::Window, c.surface);
        bar->setPalette(barPal);
        styleLabel(barTitle, VeltoTextStyles::titleMd(), c.textPrimary);
        QFont italic = VeltoTextStyles::bodyMd().font();
        italic.setItalic(true);
        styleLabel(tagline, VeltoTextStyles::bodyMd(), c.textSecondary);
        tagline->setFont(italic);
        styleLabel(heading, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(note, VeltoTextStyles::bodySm(), c.textSecondary);
    });

    detach(loadVersion(QPointer<AboutScreen>(this),
                       options.packageInfo ? options.packageInfo : PackageInfoSource(&buildPackageInfo)),
           QStringLiteral("about.version"));
}

QString AboutScreen::versionText(const std::optional<PackageInfo> &info)
{
    if (!info)
        return kNoVersion;
    return info->version + QLatin1Char('+') + info->buildNumber;
}

QCoro::Task<PackageInfo> AboutScreen::buildPackageInfo()
{
    co_return PackageInfo{QStringLiteral(VELTO_APP_VERSION), QStringLiteral(VELTO_APP_BUILD_NUMBER)};
}

QCoro::Task<> AboutScreen::loadVersion(QPointer<AboutScreen> self, PackageInfoSource source)
{
    std::optional<PackageInfo> info;
    try {
        info = co_await source();
    } catch (...) {
        // The row keeps "—".
        qDebug().noquote() << "[About] package information not available:" << errorText(std::current_exception());
    }
    if (self && info)
        self->m_version->setText(versionText(info));
}

bool AboutScreen::addModelLicenceOnce(LicenceRegistry &registry)
{
    return registry.addOnce(LicenceEntry{
        {kModelPackage},
        QStringList{
            QStringLiteral("FairFace age-estimation model"),
            QStringLiteral("FairFace dataset by Kimmo Kärkkäinen and Jungseock Joo — FairFace: Face Attribute "
                           "Dataset for Balanced Race, Gender, and Age (WACV 2021)."),
            QString(),
            QStringLiteral("Licensed under the Creative Commons Attribution 4.0 International License (CC BY 4.0)."),
            QStringLiteral("https://creativecommons.org/licenses/by/4.0/")}
            .join(QLatin1Char('\n'))});
}

void AboutScreen::openLicences()
{
    addModelLicenceOnce(*m_registry);
    auto *page = new LicencePage(kAppName, m_version->text(), *m_registry, this);
    page->setAttribute(Qt::WA_DeleteOnClose);
    m_page = page;
    page->open();
}

} // namespace velto
