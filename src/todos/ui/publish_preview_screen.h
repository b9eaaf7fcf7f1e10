#pragma once
// One publish intent: its targets, a caption that stays on this device, and the one
// move its state allows: ask for review, approve and route, cancel, or, once ready,
// hand each target to its platform's page in the browser.
#include "foundation/app_container.h"
#include "todos/publish_intent.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class PublishService;
class VeltoBusyButton;

class PublishPreviewScreen : public QWidget {
    Q_OBJECT
public:
    PublishPreviewScreen(AppContainer &c, NavigatorModel *nav, QString intentId, QWidget *parent = nullptr);
    ~PublishPreviewScreen() override;

    // "loading", "error" or "intent".
    QString face() const;
    const std::optional<PublishIntentDto> &intent() const { return m_intent; }
    bool isBusy() const { return m_busy; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPlainTextEdit *captionField() const { return m_caption; }
    // The action area's text (ready, ended or unknown states), empty when it shows buttons.
    QString actionText() const;
    // The action area's filled and outlined buttons; null when the state has none.
    VeltoBusyButton *primaryButton() const { return m_primary; }
    QPushButton *secondaryButton() const { return m_secondary; }
    // One "올리기" per target while the intent is ready, in the targets' order.
    QList<QPushButton *> uploadButtons() const { return m_uploads; }
    // The lane text of each target card, in the targets' order.
    QStringList laneTexts() const;

protected:
    // Escape goes back.
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> run(std::function<QCoro::Task<PublishIntentDto>()> action);
    QCoro::Task<> approveThenRoute();
    void handoff(const QString &platform);
    void present();
    void buildIntent();
    QWidget *targetCard(const PublishTargetDto &target, QWidget *parent);
    void setBusy(bool busy);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<PublishService> m_service;
    QString m_intentId;
    std::optional<PublishIntentDto> m_intent;
    bool m_loading = true;
    bool m_busy = false;
    // Approved here but not yet routed: a retry routes only, never approves twice.
    bool m_routePending = false;
    QString m_error;

    QStackedWidget *m_faces;
    QWidget *m_skeleton;
    QLabel *m_errorLabel;
    QWidget *m_body;
    QWidget *m_cards;
    QVBoxLayout *m_actions;
    QPlainTextEdit *m_caption;
    QLabel *m_actionLabel = nullptr;
    VeltoBusyButton *m_primary = nullptr;
    QPushButton *m_secondary = nullptr;
    QList<QPushButton *> m_uploads;
    QList<QLabel *> m_lanes;
};

} // namespace velto
