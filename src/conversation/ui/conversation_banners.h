#pragma once
// The bars and banners of the conversation screen around its list: the title area
// of the app bar (name, connection emblem, state and timer), the pinned-message
// banner and the direct-message notice, with the texts they show.
#include "conversation/chat_message.h"
#include "ui/widgets/connection_emblem.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace velto {

class PreferenceStore;

// A disappearing timer in words: whole days "일", else whole hours "시간", else whole
// minutes "분", else seconds "초" (3600 → "1시간", 90 → "90초").
QString formatTtl(qint64 seconds);

// What the pinned banner says about the message with `pinnedSeq` among `messages`.
QString pinnedPreview(const QList<ChatMessage> &messages, std::optional<qint64> pinnedSeq);

// The conversation's name, the connection emblem and state, and the timer: one
// control that opens the connection info (a click, Enter or Space).
class ConversationTitleArea : public QWidget {
    Q_OBJECT
public:
    explicit ConversationTitleArea(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setConnected(bool connected);
    // Words of its own in the status line (a peer whose devices cannot be found).
    void setStatus(const QString &status);
    void setEmblemState(ConnectionEmblemState state);
    // Seconds of the disappearing timer; none or 0 hides it.
    void setTimer(std::optional<qint64> seconds);

    QString title() const { return m_titleText; }
    QString statusText() const;
    // The timer's words, empty when hidden.
    QString timerText() const;
    ConnectionEmblem *emblem() const { return m_emblem; }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_titleText;
    QLabel *m_avatar;
    QLabel *m_title;
    ConnectionEmblem *m_emblem;
    QLabel *m_status;
    QLabel *m_timerIcon;
    QLabel *m_timer;
};

// The strip over the list while a message is pinned: a click (or Enter) on it goes
// to the message, its close button unpins.
class PinnedBanner : public QWidget {
    Q_OBJECT
public:
    explicit PinnedBanner(QWidget *parent = nullptr);
    void setPreview(const QString &preview);
    QString preview() const;
    QToolButton *unpinButton() const { return m_unpin; }

signals:
    void tapped();
    void unpinRequested();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QLabel *m_preview;
    QToolButton *m_unpin;
};

// Whether the direct-message notice of a conversation was dismissed on this device.
bool hasSeenDmMetaBlindBanner(const PreferenceStore &prefs, const QString &conversationId);
void markDmMetaBlindBannerSeen(PreferenceStore &prefs, const QString &conversationId);

// Tells that the service knows neither that the two talk nor what they say. Shown
// while wanted (the conversation holds a few messages) until dismissed; a dismissal
// holds for that conversation only and is kept across runs.
class DmMetaBlindBanner : public QWidget {
    Q_OBJECT
public:
    DmMetaBlindBanner(std::shared_ptr<PreferenceStore> prefs, QString conversationId, QWidget *parent = nullptr);

    void setWanted(bool wanted);
    bool isDismissed() const { return m_dismissed; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *firstLine() const { return m_first; }
    void dismiss();

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    void retranslate();

    std::shared_ptr<PreferenceStore> m_prefs;
    QString m_conversationId;
    bool m_dismissed = false;
    bool m_wanted = false;
    QLabel *m_first;
    QLabel *m_second;
    QToolButton *m_close;
};

} // namespace velto
