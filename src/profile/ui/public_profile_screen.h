#pragma once
// "/u/:username": another user's public card, read without any login, with a chat
// request to its owner.
#include "foundation/app_container.h"
#include "profile/open_profile_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;

class PublicProfileScreen : public QWidget {
    Q_OBJECT
public:
    enum class ViewState { Loading, NotFound, Error, Success };

    PublicProfileScreen(AppContainer &container, NavigatorModel &navigator, QString username,
                        QWidget *parent = nullptr);

    ViewState viewState() const { return m_view; }
    const std::optional<PublicProfileCard> &card() const { return m_card; }
    QWidget *shownCard() const { return m_shown; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *requestButton() const { return m_request; }

    void load();
    // Asks, then sends the chat request.
    void confirmRequest();

    // The circle's letter: the username's first grapheme upper-cased, "?" when empty.
    static QString initialOf(const QString &username);

private:
    static QCoro::Task<> runLoad(QPointer<PublicProfileScreen> self);
    static QCoro::Task<> runRequest(QPointer<PublicProfileScreen> self, QString username);
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    QString m_username;
    std::shared_ptr<PublicProfileApi> m_api;
    ViewState m_view = ViewState::Loading;
    std::optional<PublicProfileCard> m_card;
    quint64 m_generation = 0;
    QVBoxLayout *m_host;
    QWidget *m_shown = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_request = nullptr;
};

} // namespace velto
