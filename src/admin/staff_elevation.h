#pragma once
// The live step-up elevation of the staff console: the short-lived token the
// service issued after a passkey step-up, kept in memory only (never stored,
// logged or reported). It belongs to the account it was issued to and goes at its
// expiry, on sign-out, when the life login changes, and when the person closes it.
#include "foundation/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace velto {

class StaffElevation : public QObject {
    Q_OBJECT
public:
    // The one extra header that carries the elevated token on sensitive staff
    // requests, beside the session bearer. This client's choice of name.
    static constexpr const char *kHeader = "X-Velto-Elevation";

    explicit StaffElevation(std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~StaffElevation() override;

    // Holds `token` for `accountId` for `lifetimeSeconds` from now; a lifetime of
    // zero or less (or an empty token or account) holds nothing and drops any held
    // elevation. Replaces an earlier elevation.
    void hold(const QString &accountId, const QString &token, const QStringList &roleCodes,
              const std::optional<QString> &ipCidr, qint64 lifetimeSeconds);
    // Forgets the elevation; does nothing when none is held.
    void drop();

    bool isLive() const;
    // The token for a request made as `accountId`: none when nothing is held, it has
    // expired, or it was issued to another account.
    std::optional<QString> tokenFor(const QString &accountId) const;
    // The header pair for such a request, when there is a token.
    std::optional<QPair<QByteArray, QByteArray>> headerFor(const QString &accountId) const;

    QString accountId() const { return m_accountId; }
    QStringList roleCodes() const { return m_roles; }
    std::optional<QString> ipCidr() const { return m_ipCidr; }
    std::optional<QDateTime> expiresAt() const;
    // Whole minutes left, rounded up so that a live elevation never shows 0; none
    // when nothing is live.
    std::optional<int> minutesLeft() const;

signals:
    // After each hold and drop.
    void changed();

private:
    void wipe();

    std::shared_ptr<Clock> m_clock;
    ClockTimer m_expiry;
    QString m_accountId;
    QString m_token;
    QStringList m_roles;
    std::optional<QString> m_ipCidr;
    qint64 m_expiresAtMs = 0;
};

} // namespace velto
