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
    // What diagnostics report as the error's type.
    virtual const char *typeName() const { return "ApiException"; }

private:
    Kind m_kind;
    std::optional<int> m_status;
    QByteArray m_body;
    QString m_message;
    std::string m_what;
};

// A redirect to another origin that the client did not follow (kind BadResponse,
// the redirect's status). Only the target's origin is kept.
class RedirectRefusedError : public ApiException {
public:
    RedirectRefusedError(int status, QString targetOrigin);
    const QString &targetOrigin() const { return m_target; }
    const char *typeName() const override { return "RedirectRefusedError"; }

private:
    QString m_target;
};

// A response body longer than the client takes in (kind BadResponse, the status
// when one had arrived); the transfer was aborted.
class ResponseTooLargeError : public ApiException {
public:
    ResponseTooLargeError(std::optional<int> status, qint64 limit);
    qint64 limit() const { return m_limit; }
    const char *typeName() const override { return "ResponseTooLargeError"; }

private:
    qint64 m_limit;
};

// A streamed answer's connection broke, or the transfer failed, after its 2xx status
// and headers had arrived (kind ConnectionError, that status): part of the body may
// already have been used.
class BodyInterruptedError : public ApiException {
public:
    BodyInterruptedError(int status, QString message);
    const char *typeName() const override { return "BodyInterruptedError"; }
};

} // namespace velto
