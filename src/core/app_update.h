#pragma once
#include "foundation/failure_reporter.h"
#include "foundation/clock.h"
#include "foundation/preference_store.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

enum class AppUpdateStatus { None, Soft, Force };

// The result of the last successful update check.
struct AppUpdateState {
    AppUpdateStatus status = AppUpdateStatus::None;
    std::optional<QString> latest;      // the service's latest version, or the running one
    std::optional<QString> downloadUrl; // "download_url"
    std::optional<QString> notes;       // "notes"
    bool showBanner = false;            // whether the soft-update banner is shown

    // The same state with the banner hidden.
    AppUpdateState withoutBanner() const
    {
        AppUpdateState s = *this;
        s.showBanner = false;
        return s;
    }
    bool operator==(const AppUpdateState &) const = default;
};

// Preference keys of the update check.
namespace app_update_keys {
inline constexpr auto lastCheckedMs = "app_update.last_checked_ms";
inline constexpr auto softDismissDate = "app_update.soft_dismiss_date";
inline constexpr auto softDismissVersion = "app_update.soft_dismiss_version";
inline constexpr auto softDismissCount = "app_update.soft_dismiss_count";
} // namespace app_update_keys

// A successful check less than this long ago makes a resume skip the check.
inline constexpr qint64 kAppUpdateRecheckWindowMs = 6LL * 60 * 60 * 1000;

// Compares two version texts: negative when a is older, 0 when equal, positive when
// newer. Whatever follows a "+" is ignored; the rest is split at "." and each piece
// read as an integer, a piece that is not one (such as "0-beta") counting as 0, and
// a missing piece counting as 0.
int semverCompare(const QString &a, const QString &b);

AppUpdateStatus computeUpdateStatus(const QString &current, bool force, const QString &latest, const QString &minimum);

// The local calendar date of `now` as "yyyy-MM-dd".
QString localDateString(const QDateTime &now);

// Whether a soft update of `latest` is offered today, given the stored dismissals:
// a dismissal hides it for the rest of its day, and after the third dismissal of
// one version it stays hidden until a newer version is named.
bool isUpdateBannerVisible(const PreferenceStore &preferences, const QString &latest, const QString &today);

// Whether the last successful check is less than 6 hours before `nowMs`.
bool isWithinUpdateRecheckWindow(const PreferenceStore &preferences, qint64 nowMs);

// The banner's headline: "새 버전 — " + notes (cut to 20 characters and "…"), or
// "새 버전이 있어요" without notes.
QString updateBannerHeadline(const AppUpdateState &state);
// The banner's second line, shown only without notes; empty otherwise.
QString updateBannerSubline(const AppUpdateState &state);
// The update-required screen's version line "버전 <latest> — <notes>" (notes whole),
// or empty when there is no latest version or no notes.
QString updateRequiredVersionLine(const AppUpdateState &state);
// The download page to open, when the URL is present, parses, and is a web address.
std::optional<QUrl> updateDownloadUrl(const AppUpdateState &state);

// Asks the service which version is current and which is the oldest allowed, and
// publishes the resulting state. Failures are reported ("app_update.check") and
// swallowed; the state then keeps its previous value.
class AppUpdateNotifier : public QObject {
    Q_OBJECT
public:
    using ReportFn = ReportFailure;

    struct Options {
        QString baseUrl;        // the API base, "http://host/v1"
        QString currentVersion; // the running application's version
        QString platform;       // the "platform" query value
    };

    AppUpdateNotifier(Options options, PreferenceStore *preferences, std::shared_ptr<Clock> clock, ReportFn report,
                      QObject *parent = nullptr);

    const AppUpdateState &state() const { return m_state; }

    // Runs one check; never fails.
    QCoro::Task<> checkNow();
    // Hides the banner and records the dismissal of the current latest version.
    QCoro::Task<> dismissBanner();
    // True when a check succeeded less than 6 hours ago (a resume then skips it).
    bool isWithinRecheckWindow() const;

signals:
    void changed(const velto::AppUpdateState &state);

private:
    void publish(AppUpdateState state);

    Options m_options;
    PreferenceStore *m_preferences;
    std::shared_ptr<Clock> m_clock;
    ReportFn m_report;
    AppUpdateState m_state;
};

} // namespace velto
