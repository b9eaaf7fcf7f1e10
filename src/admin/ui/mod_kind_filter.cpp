#include "admin/ui/mod_kind_filter.h"

#include "admin/admin_texts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

namespace velto {

ModKindFilter::ModKindFilter(ModQueueKind selected, QWidget *parent) : QScrollArea(parent), m_selected(selected)
{
    setAccessibleName(admin_text::kModKindFilter);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(52);
    // Scrolled by the wheel and by moving between chips; a bar would crowd the row.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("modKindRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    for (ModQueueKind kind : kModQueueKinds) {
        auto *chip = new QPushButton(modQueueKindLabel(kind), row);
        chip->setCheckable(true);
        chip->setAccessibleName(modQueueKindLabel(kind));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->installEventFilter(this);
        connect(chip, &QPushButton::clicked, this, [this, kind] {
            setSelected(kind);
            emit chosen(kind);
        });
        layout->addWidget(chip);
        m_chips << chip;
    }
    layout->addStretch();
    setWidget(row);
    onThemeChanged(this, [this] { restyle(); });
    setSelected(selected);
}

void ModKindFilter::setSelected(ModQueueKind kind)
{
    m_selected = kind;
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setChecked(i == int(kind));
        // Only the selected chip is a Tab stop; arrows reach the others.
        m_chips.at(i)->setFocusPolicy(i == int(kind) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    restyle();
}

void ModKindFilter::restyle()
{
    const VeltoColors &c = veltoColors();
    const QString style =
        QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:16px;padding:4px 12px;}"
                       "QPushButton:checked{background:%4;color:white;border:1px solid %4;}"
                       "QPushButton:focus{outline:none;border:2px solid %5;}")
            .arg(c.surface.name(), c.textSecondary.name(), c.border.name(), c.accent.name(), c.accentStrong.name());
    for (QPushButton *chip : m_chips) {
        chip->setStyleSheet(style);
        chip->setFont(VeltoTextStyles::labelMd().font());
    }
}

bool ModKindFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int at = int(m_chips.indexOf(qobject_cast<QPushButton *>(watched)));
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (at >= 0 && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            const int next = std::clamp(at + (key == Qt::Key_Left ? -1 : 1), 0, int(m_chips.size()) - 1);
            if (next != at) {
                m_chips.at(next)->setFocus(Qt::TabFocusReason);
                ensureWidgetVisible(m_chips.at(next));
                m_chips.at(next)->click();
            }
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace velto
