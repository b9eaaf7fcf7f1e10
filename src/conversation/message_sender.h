#pragma once
// Sends the messages of one conversation, of every kind: the record's plaintext
// (from its kind) is committed for franking, sealed for each device of the peer
// and each other device of the own account, posted in one request, kept (the
// franking opening key and plaintext, the sealed history row, the own sent
// record) and only then shown under the server's seq. A send whose peer had no
// devices set up sets them up first; a failed text send puts its text and reply
// target back into the composer.
#include "conversation/conversation_session.h"
#include "conversation/conversation_state.h"
#include "conversation/message_content.h"
#include "conversation/message_kinds.h"
#include "foundation/build_config.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

class HistorySync;

class MessageSender : public QObject {
    Q_OBJECT
public:
    // Pictures above this size (a build setting) are refused before they are read.
    static constexpr qint64 kMaxImageBytes = qint64(VELTO_MAX_IMAGE_MB) * 1024 * 1024;

    MessageSender(ConversationSession &session, ConversationState &state, HistorySync &history,
                  QObject *parent = nullptr);

    // Sends a record of any kind; answers whether the server took it.
    QCoro::Task<bool> send(MessageContent content);
    // The composer's text, with the reply target; whitespace alone sends nothing.
    QCoro::Task<> sendMessage(QString text);
    QCoro::Task<> sendVoice(QString filePath, qint64 durationMs);
    QCoro::Task<> attachImage(bool viewOnce);
    // Sends a picture the user handed over without the picker (a dropped file, pasted
    // pixels) as one photo, under the same size limit as a picked one.
    QCoro::Task<> attachImageFile(QString path, bool viewOnce = false);
    QCoro::Task<> attachImageBytes(QByteArray bytes, QString mime, bool viewOnce = false);
    // A text written elsewhere for this conversation (an answer handed over when the
    // conversation opened), sent as any text; the composer, its draft and reply
    // target stay as they are. A failed send puts the text at the head of the
    // composer, or of the conversation's draft once the conversation has closed.
    QCoro::Task<bool> sendHandedText(QString text);
    // Sends a copy of a text message into another one-to-one conversation.
    QCoro::Task<> forward(ChatMessage message, QString targetConversationId);

private:
    // The shared end of every send: `message` is shown as it is once the server
    // took `plaintext`.
    QCoro::Task<bool> sendEnvelope(ChatMessage message, QByteArray plaintext);
    // Seals and uploads the bytes and sends them as a media message; a failure shows
    // as `failure` + the reason.
    QCoro::Task<bool> sendMedia(QByteArray bytes, QString mime, std::optional<qint64> durationMs, bool viewOnce,
                                QString failure);
    ChatMessage provisional(const MessageContent &content) const;
    // The plaintext of a record as this device sends it: saying, unless the user
    // chose to be a ghost, that it shares its reading. Read before a send waits, as
    // the container may be gone after.
    bool sharesReading() const;
    QByteArray plaintextOf(const MessageContent &content) const { return encodeContent(content, sharesReading()); }

    ConversationSession &m_session;
    ConversationState &m_state;
    HistorySync &m_history;
};

} // namespace velto
