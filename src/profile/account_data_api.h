#pragma once
// The account's consent records and its data export, read and changed as the
// active space's identity with a client made for each call on that space's token.
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

// One account consent as the service holds it (named apart from the work consents' record,
// which one program links beside it).
struct AccountConsentState {
    bool granted = false;
    QString policyVersion;
    bool operator==(const AccountConsentState &) const = default;
};

struct ConsentKind {
    QString type; // wire name
    QString label;
    bool required;
};

class ConsentRecords {
public:
    static inline const QString kDefaultPolicyVersion = QStringLiteral("2026-06-19");
    // The six consents the screen shows, in its order.
    static const QList<ConsentKind> &kinds();

    // The first record of each type counts; later ones of a type are passed over.
    // The body must be an array of objects with a text "consent_type" (an empty
    // body is an empty list); anything else is a FormatError.
    static ConsentRecords fromBody(const QByteArray &body);

    std::optional<AccountConsentState> find(const QString &type) const;
    void set(const QString &type, AccountConsentState state);
    qsizetype size() const { return m_types.size(); }

private:
    QStringList m_types;
    QList<AccountConsentState> m_states;
};

// What an export is shown as: its summary counts and its two-space printing, made
// off the UI thread. The parsed object is not kept: copying or freeing a large one
// on the UI thread would stall it for nothing.
struct DataExport {
    QString pretty;
    qint64 consents = 0;
    qint64 devices = 0;
    qint64 contacts = 0;
    qint64 roomMemberships = 0;

    // Parses and prints `body`, which must be one JSON object; an empty body or any
    // other value is a FormatError. The count of a key that holds no list is 0.
    static DataExport fromBody(const QByteArray &body);
};

class AccountDataApi {
public:
    AccountDataApi(QString apiBase, QString accessToken);

    QCoro::Task<ConsentRecords> listConsents() const;
    // POST /accounts/me/consents with one consent; the answer's body is not read.
    QCoro::Task<> setConsent(QString type, QString policyVersion, bool granted) const;
    // GET /accounts/me/export, 20 s to receive; the body is parsed on a worker thread.
    QCoro::Task<DataExport> fetchExport() const;

private:
    RestOptions options(int receiveTimeoutMs, bool sendsJson) const;

    QString m_apiBase;
    QString m_token;
};

} // namespace velto
