#pragma once
// Proposing a family pact to a contact, in four steps: the partner, the rules, the
// seal ceremony that sends the proposal, and the sent confirmation. The pact waits
// until the partner accepts it on their own dashboard.
#include "care/pacts_api_service.h"
#include "messaging/contacts_api_service.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace velto {

class AppContainer;
class FadingSnapshot;
class NavigatorModel;
class VeltoAppBar;

struct PactRule {
    QString id;
    QString title;
    QString description;
};
// The four rules, in the order they are listed.
const QList<PactRule> &pactRuleCatalogue();

// The seal's look at animation progress `t` (0..1): the seal's scale and opacity,
// the halo's scale and opacity.
struct PactSealFrame {
    qreal sealScale = 1;
    qreal sealOpacity = 1;
    qreal haloScale = 1;
    qreal haloOpacity = 0;
};
PactSealFrame pactSealFrame(qreal t);
// One frame of the seal in a square of `side`: before sealing the quiet disc, while
// sealing the lit disc with its glow and the halo behind it.
void paintPactSeal(QPainter &p, qreal side, bool sealing, const PactSealFrame &frame);

// A card that can be chosen: a contact (a lettered circle) or a rule (an icon tile,
// a description and a check circle).
class PactChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    PactChoiceCard(QString title, QString description, QString ruleId, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString ruleId() const { return m_ruleId; }
    // How far the card has turned to its chosen look (0..1); it follows a change over
    // kTintMs, or at once under reduced motion.
    qreal tint() const { return m_tint; }
    static constexpr int kTintMs = 150;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_title;
    QString m_description;
    QString m_ruleId;
    qreal m_tint = 0;
    QVariantAnimation *m_tintAnim = nullptr;
};

// The seal ceremony: pressing "약속하기" lights the seal for 1200 ms, then sends.
class PactSealView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSealMs = 1200;
    static constexpr int kViewSide = 232;
    explicit PactSealView(QWidget *parent = nullptr);
    void setSealing(bool sealing);
    bool isSealing() const { return m_sealing; }
    // Starts the 1200 ms animation (jumps to its end when motion is reduced).
    void start();
    qreal progress() const { return m_t; }
    QSize sizeHint() const override { return {kViewSide, kViewSide}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_sealing = false;
    qreal m_t = 0;
};

class PactCreationScreen : public QWidget {
    Q_OBJECT
public:
    enum class Step { SelectPartner, SelectRules, Ceremony, Pending };

    PactCreationScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~PactCreationScreen() override;

    Step step() const { return m_step; }
    VeltoAppBar *appBar() const { return m_bar; }
    QToolButton *backButton() const { return m_back; }
    // The bottom button of the step shown (null on a ceremony that has begun).
    QPushButton *primaryButton() const { return m_primary; }
    QList<PactChoiceCard *> cards() const { return m_cards; }
    QWidget *stepView() const { return m_view; }
    // The entering step's opacity and its shift to the right; 1 and 0 once it has settled.
    qreal stepOpacity() const;
    qreal stepShift() const;
    // The step being left fades out over the same quarter second; 0 once it has gone.
    qreal leavingStepOpacity() const;
    static constexpr int kStepChangeMs = 250;
    PactSealView *sealView() const { return m_seal; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QStringList chosenRules() const { return m_rules; }
    std::optional<QString> errorText() const { return m_error; }
    bool inProgress() const { return m_inProgress; }
    QString partnerLabel() const;

    void back();

private:
    void setStep(Step step);
    void rebuild();
    void fadeOutLeavingStep();
    QWidget *buildPartnerStep();
    QWidget *buildRulesStep();
    QWidget *buildCeremonyStep();
    QWidget *buildPendingStep();
    void fillContacts();
    void close();
    static QCoro::Task<> seal(QPointer<PactCreationScreen> self);
    static QCoro::Task<> performSeal(QPointer<PactCreationScreen> self);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    Step m_step = Step::SelectPartner;
    std::optional<ContactEntry> m_partner;
    QStringList m_rules;
    std::optional<PactResponse> m_created;
    std::optional<QString> m_error;
    bool m_inProgress = false;
    int m_generation = 0; // a new view per step shown: late work of an old one is dropped

    VeltoAppBar *m_bar;
    QToolButton *m_back = nullptr;
    QVBoxLayout *m_body;
    QWidget *m_view = nullptr;
    QPointer<FadingSnapshot> m_leaving;
    QVBoxLayout *m_contactArea = nullptr;
    QList<PactChoiceCard *> m_cards;
    QPushButton *m_primary = nullptr;
    PactSealView *m_seal = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_ceremonyTitle = nullptr;
    QLabel *m_ceremonyNote = nullptr;
};

} // namespace velto
