#pragma once
// The answer to a request to share a care day, reached by its route with the share
// id. The service offers no way to read a request, so the screen names neither the
// requester nor the day; for that reason it never offers to share the user's own
// days back ("mutual" stays off): accepting shares nothing of the user's.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>

class QCheckBox;
class QPushButton;

namespace velto {

class AppContainer;
class NavigatorModel;
class VeltoBusyButton;

class ShareRespondScreen : public QWidget {
    Q_OBJECT
public:
    ShareRespondScreen(AppContainer &c, NavigatorModel *nav, QString shareId, QWidget *parent = nullptr);

    QString shareId() const { return m_shareId; }
    bool isBusy() const { return m_busy; }
    QCheckBox *mutualSwitch() const { return m_mutual; }
    VeltoBusyButton *acceptButton() const { return m_accept; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *rejectButton() const { return m_reject; }

    void respond(const QString &action);

private:
    void setBusy(bool busy);
    void leave();
    static QCoro::Task<> runRespond(QPointer<ShareRespondScreen> self, QString action);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QString m_shareId;
    bool m_busy = false;
    QCheckBox *m_mutual;
    VeltoBusyButton *m_accept;
    QPushButton *m_later;
    QPushButton *m_reject;
};

} // namespace velto
