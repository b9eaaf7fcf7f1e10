#pragma once
// Before joining a room: what it is (step 0), then its rules, the identity to join
// under, an optional alias and the agreement (step 1). A password room asks for its
// password when the service says it needs one; an invite link's token goes along.
#include "router/navigator_model.h"
#include "rooms/room_preview_api_service.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class AppContainer;
class VeltoAppBar;

// The text for a refused join, by the refusal's "detail".
QString joinErrorMessage(const QString &detail);

class RoomPreviewScreen : public QWidget {
    Q_OBJECT
public:
    RoomPreviewScreen(AppContainer &c, NavigatorModel *nav, QString roomId, QString inviteToken = {},
                      QWidget *parent = nullptr);

    int step() const { return m_step; }
    bool isJoining() const { return m_joining; }
    RoomIdentityTier tier() const { return m_tier; }
    bool isTierEnabled(RoomIdentityTier tier) const;
    QPushButton *enterButton() const { return m_enter; }
    QPushButton *joinButton() const { return m_join; }
    QPushButton *retryButton() const { return m_retry; }
    QCheckBox *agreement() const { return m_agree; }
    QLineEdit *alias() const { return m_alias; }
    QPushButton *tierButton(RoomIdentityTier tier) const { return m_tierButtons[int(tier)]; }
    QLabel *floorNote() const { return m_floorNote; }
    QLabel *errorLabel() const { return m_error; }
    QString showing() const; // "loading", "error", "preview" or "rules"
    void setStep(int step);
    void chooseTier(RoomIdentityTier tier);
    void join();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void showPreview(const RoomPreview &preview);
    void refreshRules();
    QCoro::Task<> runJoin(QString password);

    AppContainer &m_container;
    QPointer<NavigatorModel> m_nav;
    QString m_roomId;
    QString m_inviteToken;
    std::optional<RoomPreview> m_preview;
    QString m_verifiedTier = QStringLiteral("none");
    int m_step = 0;
    bool m_joining = false;
    RoomIdentityTier m_tier = RoomIdentityTier::Persona;
    VeltoAppBar *m_appBar;
    QStackedWidget *m_pages;
    QWidget *m_loading;
    QWidget *m_failed;
    QPushButton *m_retry;
    QWidget *m_previewPage;
    QVBoxLayout *m_previewLayout;
    QWidget *m_rulesPage;
    QPushButton *m_enter;
    QPushButton *m_join;
    QCheckBox *m_agree;
    QLineEdit *m_alias;
    QPushButton *m_tierButtons[3] = {};
    QLabel *m_floorNote;
    QLabel *m_error;
    QLabel *m_rulesTitle;
};

} // namespace velto
