/*
 * Decides whether the running version must or may update, and when the soft banner shows.
 * `checkNow` fetches the version document and records the check time. It turns the versions into a
 * status through `semverCompare` and `computeUpdateStatus`, then publishes the state.
 * `dismissBanner` writes the three dismissal preferences that `isUpdateBannerVisible` reads on the
 * next check. The free helpers derive banner text and a web address from the published state.
 */
#include "core/app_update.h"
#include "core/device_platform.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"
#include "core/rest_service.h"

#include "foundation/build_config.h"

#include <QDebug>
#include <QStringList>
#include <QUrlQuery>

namespace velto {

namespace {

QList<qint64> versionPieces(const QString &version)
{
    // Drops any "+" suffix; for example "1.10.2+45" gives the pieces 1, 10, 2.
    const QString core = version.section(QLatin1Char('+'), 0, 0).trimmed();
    QList<qint64> out;
    for (const QString &piece : core.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        // A piece that is not a number still takes a slot, so "1.x.3" gives 1, 0, 3 and later
        // pieces stay aligned.
        out << (ok ? n : 0);
    }
    return out;
}

constexpr int kBannerNotesMax = 20;

} // namespace

int semverCompare(const QString &a, const QString &b)
{
    const QList<qint64> pa = versionPieces(a);
    const QList<qint64> pb = versionPieces(b);
    // The shorter list is padded with 0, so "1.2" equals "1.2.0".
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < pa.size() ? pa[i] : 0;
        const qint64 y = i < pb.size() ? pb[i] : 0;
        // The sign is the answer; a difference of two 64-bit pieces could overflow.
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

AppUpdateStatus computeUpdateStatus(const QString &current, bool force, const QString &latest, const QString &minimum)
{
    // Force wins even when latest equals current: for example, current "1.2" with minimum "1.3" is
    // Force.
    if (force || semverCompare(current, minimum) < 0)
        return AppUpdateStatus::Force;
    // Reached only at or above the minimum: current 1.4 with latest 1.5 is Soft, and with latest
    // 1.4 it is None.
    if (semverCompare(current, latest) < 0)
        return AppUpdateStatus::Soft;
    return AppUpdateStatus::None;
}

QString localDateString(const QDateTime &now)
{
    return now.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool isUpdateBannerVisible(const PreferenceStore &preferences, const QString &latest, const QString &today)
{
    // A dismissal stored today hides the banner whatever the version; an absent date never
    // matches.
    if (preferences.getString(app_update_keys::softDismissDate) == today)
        return false;
    // A dismissal recorded for another version, or none at all, leaves the banner shown.
    if (preferences.getString(app_update_keys::softDismissVersion).value_or(QString()) != latest)
        return true;
    // Counts 0 to 2 still show; from the third dismissal of the same version (count 3) it stays
    // hidden.
    return preferences.getInt(app_update_keys::softDismissCount).value_or(0) <= 2;
}

bool isWithinUpdateRecheckWindow(const PreferenceStore &preferences, qint64 nowMs)
{
    const auto last = preferences.getInt(app_update_keys::lastCheckedMs);
    if (!last)
        return false;
    // For example, a check 5 h ago gives 18,000,000 < 21,600,000 ms, which is inside the window.
    return nowMs - *last < kAppUpdateRecheckWindowMs;
}

QString updateBannerHeadline(const AppUpdateState &state)
{
    if (!state.notes || state.notes->isEmpty())
        return QStringLiteral("새 버전이 있어요");
    // Counted in characters (code points), so a cut never splits a surrogate pair.
    const QList<uint> chars = state.notes->toUcs4();
    QString notes = *state.notes;
    // For example, 25 characters become the first 20 plus "…", while exactly 20 stay whole.
    if (chars.size() > kBannerNotesMax)
        notes = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), kBannerNotesMax) +
                QStringLiteral("…");
    return QStringLiteral("새 버전 — ") + notes;
}

QString updateBannerSubline(const AppUpdateState &state)
{
    if (state.notes && !state.notes->isEmpty())
        return {};
    return QStringLiteral("설치 파일을 내려받아 덮어쓰기 설치하면 돼요.");
}

QString updateRequiredVersionLine(const AppUpdateState &state)
{
    if (!state.latest || !state.notes || state.notes->isEmpty())
        return {};
    return QStringLiteral("버전 ") + *state.latest + QStringLiteral(" — ") + *state.notes;
}

std::optional<QUrl> updateDownloadUrl(const AppUpdateState &state)
{
    if (!state.downloadUrl)
        return std::nullopt;
    // StrictMode makes malformed text invalid rather than repaired, so the checks below reject it.
    const QUrl url(*state.downloadUrl, QUrl::StrictMode);
    // The address comes from the service and goes to the system's default handler:
    // only a web page may be opened, never a file or another program's scheme.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return url;
}

// A null clock falls back to SystemClock, so `m_clock` is never null. A null preference store is
// accepted: checks then fail, and dismissals do nothing.
AppUpdateNotifier::AppUpdateNotifier(Options options, PreferenceStore *preferences, std::shared_ptr<Clock> clock,
                                     ReportFn report, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_preferences(preferences),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()), m_report(std::move(report))
{}

void AppUpdateNotifier::publish(AppUpdateState state)
{
    m_state = std::move(state);
    emit changed(m_state);
}

bool AppUpdateNotifier::isWithinRecheckWindow() const
{
    return m_preferences && isWithinUpdateRecheckWindow(*m_preferences, m_clock->nowMs());
}

QCoro::Task<> AppUpdateNotifier::checkNow()
{
    // If the notifier is destroyed while the request is out, the check after the await returns
    // before any member is touched.
    QPointer<AppUpdateNotifier> self(this);
    try {
        // Thrown so that a missing store is reported through the same catch as a failed request.
        if (!m_preferences)
            throw StateError(QStringLiteral("no preference store"));
        const QString current = m_options.currentVersion;

        RestOptions options = standardRestOptions(m_options.baseUrl);
        options.connectTimeoutMs = 5000;
        options.receiveTimeoutMs = 8000;
        const RestClient client(std::move(options));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("platform"), m_options.platform);
        const RestResponse response =
            co_await client.get(QStringLiteral("/app/version?") + query.toString(QUrl::FullyEncoded));
        if (!self)
            co_return;

        const Json doc = response.jsonObject("app version");
        const JsonReader r(doc, "AppVersion");
        // Missing fields default to the running version, so a document without them yields None
        // unless force is set.
        const QString latest = r.optString("latest").value_or(current);
        const QString minimum = r.optString("min_supported").value_or(current);
        const bool force = r.optBool("force").value_or(false);
        const std::optional<QString> downloadUrl = r.optString("download_url");
        const std::optional<QString> notes = r.optString("notes");

        const qint64 now = m_clock->nowMs();
        // Written only after the document parsed, so a failed check leaves the recheck window as
        // it was and a resume tries again.
        m_preferences->setInt(app_update_keys::lastCheckedMs, now);

        AppUpdateState next;
        next.status = computeUpdateStatus(current, force, latest, minimum);
        next.latest = latest;
        next.downloadUrl = downloadUrl;
        next.notes = notes;
        // Only a soft update can show the banner; a forced one never does.
        next.showBanner = next.status == AppUpdateStatus::Soft &&
                          isUpdateBannerVisible(*m_preferences, latest, localDateString(m_clock->nowUtc()));
        qDebug().noquote() << "[AppUpdate] current" << current << "latest" << latest << "minimum" << minimum << "status"
                           << int(next.status);
        publish(std::move(next));
    } catch (...) {
        // `self` is checked because the failure may come after destruction. A throwing reporter is
        // swallowed so the task itself never fails.
        if (self && self->m_report) {
            try {
                self->m_report(std::current_exception(), QString(), QStringLiteral("app_update.check"));
            } catch (...) {
            }
        }
    }
}

QCoro::Task<> AppUpdateNotifier::dismissBanner()
{
    if (!m_preferences)
        co_return;
    const QString version = m_state.latest.value_or(QString());
    // The count continues only for the same version; dismissing a different version restarts it at
    // 1.
    const qint64 previous = m_preferences->getString(app_update_keys::softDismissVersion) == version
                                ? m_preferences->getInt(app_update_keys::softDismissCount).value_or(0)
                                : 0;
    m_preferences->setString(app_update_keys::softDismissDate, localDateString(m_clock->nowUtc()));
    m_preferences->setString(app_update_keys::softDismissVersion, version);
    m_preferences->setInt(app_update_keys::softDismissCount, previous + 1);
    // Only the banner flag changes; the status and versions stay as last checked.
    publish(m_state.withoutBanner());
}

} // namespace velto
