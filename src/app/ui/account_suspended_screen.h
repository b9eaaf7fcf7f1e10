#pragma once
// All a suspended account sees ("/account/suspended"): why the account is paused,
// the reason when the service gives one, and one appeal text to send; after a
// successful appeal a confirmation takes the form's place. The screen has no way
// out of its own: it stays until the account's status changes.
#include "core/suspension_api_service.h"
#include "foundation/failure_reporter.h"
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velto {

class ProgressRing;
class VeltoQuietCard;

class AccountSuspendedScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxAppealLength = 2000;
    static inline const QString kTitle = QStringLiteral("계정 정지");
    static inline const QString kNoticeTitle = QStringLiteral("계정이 일시 정지되었습니다");
    static inline const QString kNoticeBody = QStringLiteral(
        "운영정책 위반 신고에 따라 이 계정의 이용이 일시적으로 제한되었습니다. 정지가 잘못되었다고 생각되면 아래에서 이의신청을 제출할 수 있습니다.");
    static inline const QString kReasonLabel = QStringLiteral("정지 사유");
    static inline const QString kFormTitle = QStringLiteral("이의신청");
    static inline const QString kFormHint = QStringLiteral(
        "정지 사유에 대한 의견을 남겨주세요. 운영팀이 검토합니다. (자동 복구되지 않으며, 검토에는 시간이 걸릴 수 있습니다.)");
    static inline const QString kFieldHint = QStringLiteral("이의신청 내용을 입력하세요…");
    static inline const QString kSubmitLabel = QStringLiteral("이의신청 제출");
    static inline const QString kSessionLoading = QStringLiteral("세션을 불러오는 중입니다…");
    static inline const QString kEmptyAppeal = QStringLiteral("이의신청 내용을 입력해 주세요.");
    static inline const QString kAppealFailed =
        QStringLiteral("이의신청 제출 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.");
    static inline const QString kSubmittedTitle = QStringLiteral("이의신청이 접수되었습니다");
    static inline const QString kSubmittedBody =
        QStringLiteral("운영팀이 신청 내용을 검토합니다. 결과는 별도로 안내됩니다.");
    static inline const QString kSubmittedAtPrefix = QStringLiteral("제출 시각 ");
    static inline const QString kReasonTag = QStringLiteral("account.suspension");
    static inline const QString kAppealTag = QStringLiteral("account.appeal");

    explicit AccountSuspendedScreen(AppContainer &container, QWidget *parent = nullptr);

    bool isSubmitting() const { return m_submitting; }
    bool hasAccessToken() const { return !m_accessToken.isEmpty(); }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<QString> &suspensionReason() const { return m_reason; }
    const std::optional<AppealResult> &appealResult() const { return m_result; }

    QPlainTextEdit *appealField() const { return m_field; }
    QLabel *counterLabel() const { return m_counter; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *submitButton() const { return m_submit; }
    QLabel *sessionLoadingLabel() const { return m_sessionLoading; }
    VeltoQuietCard *appealForm() const { return m_form; }
    VeltoQuietCard *submittedCard() const { return m_submitted; } // null until an appeal went through

    // The same as pressing "이의신청 제출".
    void submit();

    // "제출 시각 " and the local date as yyyy.MM.dd.
    static QString submittedAtText(const QDateTime &at);
    // Characters as the user sees them (grapheme clusters).
    static int visibleLength(const QString &text);

signals:
    void stateChanged();

private:
    static QCoro::Task<> loadReason(QPointer<AccountSuspendedScreen> self);
    static QCoro::Task<> sendAppeal(QPointer<AccountSuspendedScreen> self, QString note);
    // A client of its own for one request, with the bearer in its base headers.
    void syncAccessToken();
    void enforceMaxLength();
    void buildSubmittedCard();
    void render();

    AppContainer &m_c;
    std::shared_ptr<FailureReporter> m_reporter; // kept by running calls after the screen went
    QString m_accessToken;
    bool m_submitting = false;
    std::optional<QString> m_error;
    std::optional<AppealResult> m_result;
    std::optional<QString> m_reason;
    bool m_enforcing = false;

    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QWidget *m_reasonBlock;
    QLabel *m_reasonText;
    VeltoQuietCard *m_form;
    QPlainTextEdit *m_field;
    QLabel *m_counter;
    QLabel *m_errorLabel;
    QPushButton *m_submit;
    ProgressRing *m_submitRing;
    QLabel *m_sessionLoading;
    VeltoQuietCard *m_submitted = nullptr;
};

} // namespace velto
