#include "admin/staff_elevation.h"

namespace velto {

StaffElevation::StaffElevation(std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{}

StaffElevation::~StaffElevation() { wipe(); }

void StaffElevation::wipe()
{
    m_expiry.cancel();
    // Overwrite the token's characters before letting go of them.
    m_token.fill(QChar(u'\0'));
    m_token.clear();
    m_accountId.clear();
    m_roles.clear();
    m_ipCidr.reset();
    m_expiresAtMs = 0;
}

void StaffElevation::hold(const QString &accountId, const QString &token, const QStringList &roleCodes,
                          const std::optional<QString> &ipCidr, qint64 lifetimeSeconds)
{
    wipe();
    if (accountId.isEmpty() || token.isEmpty() || lifetimeSeconds <= 0) {
        emit changed();
        return;
    }
    // A lifetime beyond a day is not a step-up: clamp it so that the arithmetic
    // below cannot overflow whatever the service answers.
    const qint64 lifetimeMs = std::min<qint64>(lifetimeSeconds, 24 * 3600) * 1000;
    m_accountId = accountId;
    m_token = token;
    m_roles = roleCodes;
    m_ipCidr = ipCidr;
    m_expiresAtMs = m_clock->nowMs() + lifetimeMs;
    m_expiry = m_clock->singleShot(lifetimeMs, this, [this] { drop(); });
    emit changed();
}

void StaffElevation::drop()
{
    if (m_token.isEmpty() && m_expiresAtMs == 0)
        return;
    wipe();
    emit changed();
}

bool StaffElevation::isLive() const { return !m_token.isEmpty() && m_clock->nowMs() < m_expiresAtMs; }

std::optional<QString> StaffElevation::tokenFor(const QString &accountId) const
{
    if (!isLive() || accountId.isEmpty() || accountId != m_accountId)
        return std::nullopt;
    return m_token;
}

std::optional<QPair<QByteArray, QByteArray>> StaffElevation::headerFor(const QString &accountId) const
{
    const std::optional<QString> token = tokenFor(accountId);
    if (!token)
        return std::nullopt;
    return qMakePair(QByteArray(kHeader), token->toUtf8());
}

std::optional<QDateTime> StaffElevation::expiresAt() const
{
    if (!isLive())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(m_expiresAtMs, Qt::UTC);
}

std::optional<int> StaffElevation::minutesLeft() const
{
    if (!isLive())
        return std::nullopt;
    const qint64 leftMs = m_expiresAtMs - m_clock->nowMs();
    return int((leftMs + 59'999) / 60'000);
}

} // namespace velto
