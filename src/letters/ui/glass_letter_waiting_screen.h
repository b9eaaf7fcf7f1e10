#pragma once
// The author's own glass letter afloat: it waits for an answer or the end of its
// time, both told by the websocket, and can be withdrawn. A withdrawal that fails
// keeps the screen and says so; only a success leaves.
#include "letters/glass_letters_api_service.h"

#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velto {

class AppContainer;
class BobbingEnvelope;
class NavigatorModel;
class VeltoBusyButton;
struct LetterExpiredEvent;
struct LetterReplyArrivedEvent;

class GlassLetterWaitingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewLength = 80;

    GlassLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, GlassLetter letter, QWidget *parent = nullptr);

    // The body as the preview shows it: the first 80 units and "…" when longer.
    static QString preview(const QString &body);

    const GlassLetter &letter() const { return m_letter; }
    std::optional<QString> conversationId() const { return m_conversationId; }
    QPushButton *conversationButton() const { return m_openConversation; }
    VeltoBusyButton *cancelButton() const { return m_cancel; }
    BobbingEnvelope *envelope() const { return m_envelope; }

    void onReplyArrived(const LetterReplyArrivedEvent &event);
    void onExpired(const LetterExpiredEvent &event);
    void cancelLetter();

private:
    static QCoro::Task<> runCancel(QPointer<GlassLetterWaitingScreen> self, std::shared_ptr<GlassLettersApiService> api,
                                   QString letterId);

    NavigatorModel &m_nav;
    std::shared_ptr<GlassLettersApiService> m_api;
    GlassLetter m_letter;
    std::optional<QString> m_conversationId;
    BobbingEnvelope *m_envelope;
    QPushButton *m_openConversation;
    VeltoBusyButton *m_cancel;
};

// A letter that faded without an answer; offers a new one in its place.
class GlassLetterExpiredScreen : public QWidget {
    Q_OBJECT
public:
    GlassLetterExpiredScreen(NavigatorModel &nav, QWidget *parent = nullptr);
};

// No letter to wait for: invites the first one.
class GlassLetterEmptyScreen : public QWidget {
    Q_OBJECT
public:
    GlassLetterEmptyScreen(NavigatorModel &nav, QWidget *parent = nullptr);
};

} // namespace velto
