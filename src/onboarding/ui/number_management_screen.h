#pragma once
// "/profile/numbers" (work with the query "space=work"): the account's service-issued
// phone number, issuing one through a tier choice and a short seal ceremony, and
// releasing it.
#include "foundation/app_container.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/numbers_api_service.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace velto {

class CrossFadeStack;
class LinkAppBar;
class NavigatorModel;
class ProgressRing;

// The offers, in this order.
enum class NumberTier { Anon070, Anon050, Verified010 };

struct NumberTierInfo {
    QString title;
    QString description;
    QString price;
    QString numberType; // the wire value
};
NumberTierInfo numberTierInfo(NumberTier tier);
// Work: 070 and 010; life: 050 and 010.
std::vector<NumberTier> numberTiersFor(bool isWork);

// The seal of the ceremony: a glowing circle, a tinted inner circle and a star.
class SealGraphic : public QWidget {
    Q_OBJECT
public:
    SealGraphic(bool isWork, qreal size, QWidget *parent = nullptr);
    // 0..1 of the seal's scale and of its fade-in.
    void setProgress(qreal scale, qreal opacity);
    qreal scaleValue() const { return m_scale; }
    qreal opacityValue() const { return m_opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_work;
    qreal m_size;
    qreal m_scale = 1;
    qreal m_opacity = 1;
};

// One offer as a selectable card.
class TierCard : public QAbstractButton {
    Q_OBJECT
public:
    TierCard(NumberTier tier, bool isWork, QWidget *parent = nullptr);
    NumberTier tier() const { return m_tier; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    NumberTier m_tier;
    bool m_work;
    bool m_selected = false;
    qreal m_selection = 0; // animated 0..1
    QVariantAnimation *m_anim;
};

class NumberManagementScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Management, TierSelect, Ceremony, Complete };

    static inline const QString kCopied = QStringLiteral("복사됨");

    NumberManagementScreen(AppContainer &container, NavigatorModel &navigator, bool isWork, QWidget *parent = nullptr);
    ~NumberManagementScreen() override;

    bool isWork() const { return m_work; }
    View view() const { return m_view; }
    bool isBusy() const { return m_busy; }
    bool quietSwitch() const { return m_quiet; }
    std::optional<NumberTier> selectedTier() const { return m_tier; }
    const std::optional<QString> &issuedNumber() const { return m_issued; }
    // What the management view shows: "loading", "error", "none" or "number".
    QString managementState() const { return m_managementState; }

    LinkAppBar *appBar() const { return m_bar; }
    QList<TierCard *> tierCards() const { return m_tierCards; }
    QPushButton *issueButton() const { return m_issue; }     // "번호 발급하기" (no number)
    QPushButton *tierButton() const { return m_tierButton; } // "결제 후 발급하기"
    QPushButton *copyButton() const { return m_copy; }       // the number card's "복사"
    QPushButton *shareButton() const { return m_share; }
    QPushButton *releaseButton() const { return m_release; }
    QCheckBox *quietToggle() const { return m_quietToggle; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *shownNumber() const { return m_numberLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *ceremonyCopyButton() const { return m_ceremonyCopy; }
    QPushButton *ceremonyConfirmButton() const { return m_ceremonyConfirm; }
    QPushButton *completeButton() const { return m_completeButton; }
    SealGraphic *seal() const { return m_seal; }
    QLabel *ceremonyNumber() const { return m_ceremonyNumber; }

    void setView(View view);
    void selectTier(NumberTier tier);
    void provision();
    // Asks first, naming the number; on yes releases it and reloads the list.
    void release(const QString &numberId, const QString &number);
    // The question "번호 해제" asks about `number`.
    static QString releaseQuestion(const QString &number);

private:
    static QCoro::Task<> runProvision(QPointer<NumberManagementScreen> self, QString numberType);
    static QCoro::Task<> runRelease(QPointer<NumberManagementScreen> self, QString numberId, QString number);
    void renderManagement();
    void renderTierButton();
    void buildViews();
    QWidget *buildNumberView(const TelephonyNumber &number);
    QWidget *buildNoNumberView();
    void copyNumber(const QString &number);
    void goBack();
    void invalidate();
    void applyLook();
    void startCeremony();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    bool m_work;
    View m_view = View::Management;
    std::optional<NumberTier> m_tier;
    bool m_quiet = false;
    bool m_busy = false;
    std::optional<QString> m_issued;
    std::optional<QList<TelephonyNumber>> m_lastList; // the earlier list of this space
    QString m_managementState;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<TelephonyNumber>>>> m_watch;

    LinkAppBar *m_bar;
    CrossFadeStack *m_views;
    CrossFadeStack *m_management;
    QWidget *m_loading;
    QWidget *m_errorView;
    QLabel *m_errorLabel;
    QPushButton *m_retry;
    QWidget *m_managementContent = nullptr;
    QPushButton *m_issue = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_share = nullptr;
    QPushButton *m_release = nullptr;
    QCheckBox *m_quietToggle = nullptr;
    QLabel *m_numberLabel = nullptr;
    QWidget *m_tierView;
    QList<TierCard *> m_tierCards;
    QPushButton *m_tierButton;
    ProgressRing *m_tierRing;
    QWidget *m_ceremonyView;
    SealGraphic *m_seal;
    QLabel *m_ceremonyTitle;
    QLabel *m_ceremonyNumber;
    QPushButton *m_ceremonyCopy;
    QPushButton *m_ceremonyConfirm;
    QVariantAnimation *m_ctrl = nullptr;
    QWidget *m_completeView;
    QLabel *m_completeNumber;
    QPushButton *m_completeButton;
};

} // namespace velto
