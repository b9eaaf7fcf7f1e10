#pragma once
#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace velto {

// The one failure of every HTTP call: what went wrong, the HTTP status when a
// response arrived, and its body.
class ApiException : public std::exception {
public:
    enum class Kind {
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse, // a response arrived with a status outside 200..299 (or could not be used)
        Cancelled,
        ConnectionError,
        Unknown,
    };

    ApiException(Kind kind, std::optional<int> status, QByteArray body, QString message);

    Kind kind() const { return m_kind; }
    std::optional<int> status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    const QString &message() const { return m_message; }

    // The `detail` field of a JSON object body when it is text; the empty text otherwise.
    QString detail() const;
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    std::optional<int> m_status;
    QByteArray m_body;
    QString m_message;
    std::string m_what;
};

} // namespace velto
