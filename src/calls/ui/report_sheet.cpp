#include "calls/ui/report_sheet.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

const QStringList &ReportSheet::reasons()
{
    static const QStringList list{
        QStringLiteral("나체 또는 성적 콘텐츠"), QStringLiteral("괴롭힘 또는 욕설"), QStringLiteral("스팸 또는 광고"),
        QStringLiteral("미성년자 의심"),         QStringLiteral("기타 (직접 입력)"),
    };
    return list;
}

ReportSheet::ReportSheet(ReportAction onReport, std::optional<BlockAction> onBlock, QWidget *parent)
    : QWidget(parent), m_onReport(std::move(onReport)), m_onBlock(std::move(onBlock))
{
    setObjectName(QStringLiteral("ReportSheet"));
    const VeltoColors &c = veltoColors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(
        themedLabel(QStringLiteral("신고 사유 선택"), this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary), 1);
    auto *closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("reportClose"));
    closeIcon->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 20, c.textSecondary, devicePixelRatioF()));
    closeIcon->setIconSize(QSize(20, 20));
    closeIcon->setAutoRaise(true);
    closeIcon->setFocusPolicy(Qt::StrongFocus);
    closeIcon->setAccessibleName(QStringLiteral("닫기"));
    m_close = closeIcon;
    header->addWidget(closeIcon);
    column->addLayout(header);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < reasons().size(); ++i) {
        auto *radio = new QRadioButton(reasons().at(i), this);
        radio->setObjectName(QStringLiteral("reportReason%1").arg(i));
        radio->setAccessibleName(reasons().at(i));
        radio->setMinimumHeight(40);
        m_group->addButton(radio, i);
        column->addWidget(radio);
    }

    m_other = new QLineEdit(this);
    m_other->setObjectName(QStringLiteral("reportOther"));
    m_other->setPlaceholderText(QStringLiteral("직접 입력해 주세요"));
    m_other->setAccessibleName(QStringLiteral("직접 입력해 주세요"));
    m_other->setVisible(false);
    column->addWidget(m_other);

    m_report = new QPushButton(QStringLiteral("신고 및 넘기기"), this);
    m_report->setObjectName(QStringLiteral("reportSubmit"));
    setButtonVariant(m_report, "filled");
    m_report->setFixedHeight(VeltoTheme::kButtonHeight);
    m_report->setAccessibleName(m_report->text());
    m_report->setEnabled(false);
    column->addWidget(m_report);

    if (m_onBlock) {
        m_block = new QPushButton(QStringLiteral("차단"), this);
        m_block->setObjectName(QStringLiteral("reportBlock"));
        setButtonVariant(m_block, "outlined");
        m_block->setFixedHeight(VeltoTheme::kButtonHeight);
        m_block->setAccessibleName(m_block->text());
        QPalette bp = m_block->palette();
        bp.setColor(QPalette::ButtonText, c.danger);
        m_block->setPalette(bp);
        m_block->setStyleSheet(QStringLiteral("color: %1;").arg(c.danger.name()));
        column->addWidget(m_block);
        connect(m_block, &QPushButton::clicked, this, [this] {
            const BlockAction act = *m_onBlock;
            closeSheet();
            act();
        });
    }

    m_cancel = new QPushButton(QStringLiteral("취소"), this);
    m_cancel->setObjectName(QStringLiteral("reportCancel"));
    setButtonVariant(m_cancel, "text");
    m_cancel->setAccessibleName(m_cancel->text());
    column->addWidget(m_cancel);

    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { choose(id); });
    connect(closeIcon, &QToolButton::clicked, this, [this] { closeSheet(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeSheet(); });
    connect(m_report, &QPushButton::clicked, this, [this] {
        if (!m_chosen)
            return;
        const QString reason = *m_chosen;
        std::optional<QString> text;
        if (reason == otherReason())
            text = m_other->text().trimmed();
        const ReportAction act = m_onReport;
        closeSheet();
        act(reason, text);
    });
}

QAbstractButton *ReportSheet::reasonButton(int index) const { return m_group->button(index); }

void ReportSheet::choose(int index)
{
    if (index < 0 || index >= reasons().size())
        return;
    m_chosen = reasons().at(index);
    const bool other = index == reasons().size() - 1;
    m_other->setVisible(other);
    if (other)
        m_other->setFocus();
    m_report->setEnabled(true);
    if (VeltoBottomSheet *sheet = VeltoBottomSheet::current(this))
        sheet->refit();
}

void ReportSheet::closeSheet()
{
    // The sheet may be gone once the signal returns; the callers copy what they need first.
    QPointer<ReportSheet> self(this);
    emit closeRequested();
    if (!self)
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<VeltoBottomSheet *>(w)) {
            sheet->dismiss();
            break;
        }
}

VeltoBottomSheet *showReportSheet(QWidget *anchor, ReportSheet::ReportAction onReport,
                                  std::optional<ReportSheet::BlockAction> onBlock)
{
    auto *content = new ReportSheet(std::move(onReport), std::move(onBlock));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, QStringLiteral("신고 사유 선택"));
    if (sheet)
        content->reasonButton(0)->setFocus();
    return sheet;
}

} // namespace velto
