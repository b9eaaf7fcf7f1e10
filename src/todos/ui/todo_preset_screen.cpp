#include "todos/ui/todo_preset_screen.h"

#include "todos/todo_prefs.h"
#include "todos/todo_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/ui_providers.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

// One preset: a name and three lines, its border eased between plain and chosen.
class TodoPresetCard : public QAbstractButton {
    Q_OBJECT
public:
    TodoPresetCard(const QString &name, const QStringList &lines, std::shared_ptr<MotionSettings> motion,
                   QWidget *parent)
        : QAbstractButton(parent), m_name(name), m_lines(lines), m_motion(std::move(motion))
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        setAccessibleDescription(lines.join(QStringLiteral(", ")));
        setMinimumHeight(132);
        connect(this, &QAbstractButton::toggled, this, [this](bool on) { ease(on ? 1.0 : 0.0); });
    }
    QSize sizeHint() const override { return {220, 132}; }
    double chosenness() const { return m_t; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = 1 + m_t;
        const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setBrush(wp::faded(wp::teal(), 0.14 * m_t));
        QColor edge = wp::raisedSurface();
        const QColor accent = wp::teal();
        edge.setRgbF(edge.redF() + (accent.redF() - edge.redF()) * m_t,
                     edge.greenF() + (accent.greenF() - edge.greenF()) * m_t,
                     edge.blueF() + (accent.blueF() - edge.blueF()) * m_t);
        p.setPen(QPen(edge, border));
        p.drawRoundedRect(r, 12, 12);
        if (hasFocus()) {
            p.setPen(QPen(wp::primaryText(), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 10, 10);
        }
        double y = 16;
        p.setFont(VeltoTextStyles::titleSm().font());
        p.setPen(wp::primaryText());
        const QFontMetricsF nameFm(p.font());
        p.drawText(QRectF(16, y, width() - 32, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        y += nameFm.height() + 8;
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(wp::secondaryText());
        const QFontMetricsF lineFm(p.font());
        for (const QString &line : m_lines) {
            p.drawText(QRectF(16, y, width() - 32, lineFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       lineFm.elidedText(line, Qt::ElideRight, width() - 32));
            y += lineFm.height() + 2;
        }
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    void ease(double to)
    {
        if (m_motion && m_motion->disableAnimations()) {
            m_t = to;
            update();
            return;
        }
        auto *a = new QVariantAnimation(this);
        a->setDuration(120);
        a->setStartValue(m_t);
        a->setEndValue(to);
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_t = v.toDouble();
            update();
        });
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }

    QString m_name;
    QStringList m_lines;
    std::shared_ptr<MotionSettings> m_motion;
    double m_t = 0;
};

TodoPresetScreen::TodoPresetScreen(AppContainer &c, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_prefs(todoPrefsProvider(c)), m_onDone(std::move(onDone))
{
    setAccessibleName(tx::kPresetHeading);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(12);
    QLabel *heading = wpLabel(tx::kPresetHeading, this, VeltoTextStyles::displayMd(), wp::primaryText());
    heading->setAccessibleName(tx::kPresetHeading);
    column->addWidget(heading);
    auto *lineRow = new QHBoxLayout;
    lineRow->addWidget(wpLabel(tx::kPresetLine, this, VeltoTextStyles::bodyMd(), wp::secondaryText()), 1);
    QLabel *once = wpLabel(tx::kPresetOnce, this, VeltoTextStyles::bodySm(), wp::tertiaryText());
    once->setWordWrap(false);
    lineRow->addWidget(once);
    column->addLayout(lineRow);

    const QStringList names = {QStringLiteral("아웃라이너"), QStringLiteral("심플리스트"), QStringLiteral("칸반")};
    const QList<QStringList> lines = {
        {QStringLiteral("번호·들여쓰기 목록"), QStringLiteral("탭·Enter으로 계층 편집"),
         QStringLiteral("메모장 습관 그대로")},
        {QStringLiteral("한 줄씩 빠르게"), QStringLiteral("시간순 나열"), QStringLiteral("깔끔함 최우선")},
        {QStringLiteral("진행중·완료 컬럼"), QStringLiteral("넓은 창 권장 (600dp+)"),
         QStringLiteral("드래그로 상태 이동")},
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const std::shared_ptr<MotionSettings> motion = motionSettingsProvider(c);
    for (int i = 0; i < 3; ++i) {
        auto *card = new TodoPresetCard(names[i], lines[i], motion, this);
        connect(card, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_cards << card;
        if (i < 2)
            grid->addWidget(card, 0, i);
        else
            grid->addWidget(card, 1, 0, 1, 2);
    }
    column->addLayout(grid);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_later = new QPushButton(tx::kPresetLater, this);
    m_later->setAccessibleName(tx::kPresetLater);
    m_later->setCursor(Qt::PointingHandCursor);
    m_later->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:8px 12px;}"
                                          "QPushButton:focus{border:1px solid %1;border-radius:8px;}")
                               .arg(wp::secondaryText().name()));
    connect(m_later, &QPushButton::clicked, this, [this] { apply(std::nullopt); });
    buttons->addWidget(m_later);
    auto *start = new WpPrimaryButton(tx::kPresetStart, this);
    start->setAccessibleName(tx::kPresetStart);
    start->setEnabled(false);
    connect(start, &QPushButton::clicked, this, [this] {
        if (m_chosen)
            apply(m_chosen);
    });
    m_start = start;
    buttons->addWidget(start);
    column->addLayout(buttons);
}

TodoPrefs TodoPresetScreen::presetPrefs(std::optional<int> card)
{
    TodoPrefs p;
    p.initialized = true;
    switch (card.value_or(-1)) {
    case 0:
        p.density = TodoDensity::compact;
        p.showStatus = false;
        break;
    case 1:
        p.view = TodoViewMode::flat;
        p.showCategory = false;
        p.showAssignee = false;
        break;
    case 2:
        p.view = TodoViewMode::kanban;
        break;
    default:
        break;
    }
    return p;
}

QWidget *TodoPresetScreen::card(int index) const { return m_cards.value(index); }

void TodoPresetScreen::choose(int card)
{
    if (card < 0 || card >= m_cards.size())
        return;
    m_chosen = card;
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setChecked(i == card);
    m_start->setEnabled(true);
}

void TodoPresetScreen::apply(std::optional<int> card)
{
    m_prefs.update(presetPrefs(card));
    if (m_onDone)
        m_onDone();
}

void TodoPresetScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto

#include "todo_preset_screen.moc"
