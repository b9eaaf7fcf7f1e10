#include "calls/ui/presence_sheets.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

const QString kVerifyRoute = QStringLiteral("/profile/verify");

QString failedBody()
{
    return QStringLiteral("기기 안 자동 확인이 성인 여부를 확인하지 못했어요. 자동 확인은 완벽하지 않아서, 실제 "
                          "성인도 확인에 실패할 수 있어요.");
}

QString faceStayedNote() { return QStringLiteral("얼굴 정보는 기기 밖으로 나가지 않았습니다"); }

QLabel *sheetText(const QString &text, QWidget *parent, const VeltoTextStyle &style,
                  QColor VeltoColors::*colour = &VeltoColors::textPrimary)
{
    QLabel *label = themedLabel(text, parent, style, colour);
    label->setWordWrap(true);
    return label;
}

// Opens a sheet whose main button closes it and then opens the verification over
// the calling screen.
VeltoBottomSheet *openPresenceSheet(QWidget *anchor, NavigatorModel *nav, const QString &title, const QString &body,
                                    const std::optional<QString> &footnote, const QString &primaryLabel,
                                    QList<PresenceSheet::Secondary> secondaries)
{
    QPointer<NavigatorModel> navGuard(nav);
    auto *content = new PresenceSheet(
        title, body, footnote, primaryLabel,
        [navGuard] {
            if (navGuard)
                navGuard->push(kVerifyRoute);
        },
        std::move(secondaries));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, presenceSheetName());
    if (!sheet)
        return nullptr;
    QPointer<VeltoBottomSheet> sheetGuard(sheet);
    QObject::connect(content, &PresenceSheet::closeRequested, sheet, [sheetGuard] {
        if (sheetGuard)
            sheetGuard->dismiss();
    });
    content->primaryButton()->setFocus();
    return sheet;
}

} // namespace

QString presenceSheetName() { return QStringLiteral("성인 확인 안내"); }

PresenceSheet::PresenceSheet(QString title, QString body, std::optional<QString> footnote, QString primaryLabel,
                             std::function<void()> primary, QList<Secondary> secondaries, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_body(std::move(body)), m_footnote(std::move(footnote))
{
    setObjectName(QStringLiteral("PresenceSheet"));
    setAccessibleName(presenceSheetName());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    QLabel *titleLabel = sheetText(m_title, this, VeltoTextStyles::titleMd());
    titleLabel->setObjectName(QStringLiteral("presenceTitle"));
    column->addWidget(titleLabel);
    QLabel *bodyLabel = sheetText(m_body, this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary);
    bodyLabel->setObjectName(QStringLiteral("presenceBody"));
    column->addWidget(bodyLabel);
    if (m_footnote) {
        QLabel *note =
            sheetText(QStringLiteral("▸ ") + *m_footnote, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
        note->setObjectName(QStringLiteral("presenceFootnote"));
        column->addWidget(note);
    }
    m_primary = new QPushButton(primaryLabel, this);
    m_primary->setObjectName(QStringLiteral("presencePrimary"));
    m_primary->setAccessibleName(primaryLabel);
    m_primary->setAutoDefault(false);
    m_primary->setMinimumHeight(48);
    setButtonVariant(m_primary, "filled");
    column->addWidget(m_primary);
    connect(m_primary, &QPushButton::clicked, this, [this, primary = std::move(primary)] {
        emit closeRequested();
        if (primary)
            primary();
    });
    for (Secondary &s : secondaries) {
        auto *button = new QPushButton(s.label, this);
        button->setObjectName(QStringLiteral("presenceSecondary"));
        button->setAccessibleName(s.label);
        button->setAutoDefault(false);
        setButtonVariant(button, "text");
        column->addWidget(button);
        m_secondaries << button;
        connect(button, &QPushButton::clicked, this, [this, action = std::move(s.action)] {
            emit closeRequested();
            if (action)
                action();
        });
    }
}

bool showPresenceGateSheet(QWidget *anchor, NavigatorModel *nav, const std::optional<QString> &code,
                           std::function<void()> onBrowse)
{
    if (code == QLatin1String("age_reverification_required")) {
        openPresenceSheet(anchor, nav, QStringLiteral("새 기기에서는 본인인증이 한 번 더 필요해요"),
                          QStringLiteral("계정을 안전하게 지키기 위해, 기기를 바꾸면 성인 인증을 다시 확인합니다."),
                          std::nullopt, QStringLiteral("본인인증 하기"), {{QStringLiteral("나중에"), {}}});
        return true;
    }
    if (code == QLatin1String("presence_check_required")) {
        openPresenceSheet(anchor, nav, QStringLiteral("한 번 더 확인이 필요해요"),
                          QStringLiteral("기기 안 자동 확인이 성인 여부를 확신하지 못했어요. 본인확인기관 인증을 "
                                         "완료하면 바로 이용할 수 있어요."),
                          QStringLiteral("자동 확인은 기기 안에서만 동작하며, 얼굴 정보를 전송하지 않습니다."),
                          QStringLiteral("본인인증으로 확인"), {{QStringLiteral("다음에 하기"), {}}});
        return true;
    }
    if (code == QLatin1String("presence_check_failed")) {
        openPresenceSheet(anchor, nav, QStringLiteral("지금은 연결할 수 없어요"), failedBody(), faceStayedNote(),
                          QStringLiteral("본인인증으로 확인"),
                          {{QStringLiteral("오픈채팅 둘러보기"), std::move(onBrowse)}, {QStringLiteral("닫기"), {}}});
        return true;
    }
    return false;
}

VeltoBottomSheet *showPresenceDenyRepeatSheet(QWidget *anchor, NavigatorModel *nav,
                                              std::function<void()> onGuardianConsent)
{
    return openPresenceSheet(
        anchor, nav, QStringLiteral("지금은 연결할 수 없어요"),
        failedBody() + QStringLiteral("\n\n") +
            QStringLiteral("반복해서 확인에 실패한 경우, 보호자 동의를 등록하면 다른 기능을 계속 이용할 수 있어요."),
        faceStayedNote(), QStringLiteral("본인인증으로 확인"),
        {{QStringLiteral("보호자 동의 알아보기"), std::move(onGuardianConsent)}, {QStringLiteral("닫기"), {}}});
}

} // namespace velto
