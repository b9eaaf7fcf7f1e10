/*
 * Calls the goals endpoints as the work login. Each method first takes the bearer headers and the
 * client from RestService, then awaits one GET or POST and hands the answer to the strict readers
 * in work_goal. Methods that name a goal build their path through goalPath, so the id is encoded
 * as a single segment. A shape error in the answer, or an ArgumentError raised while the body is
 * built, comes out of the returned task.
 */
#include "work/work_goals_api_service.h"

#include "foundation/codec.h"

namespace velto {

namespace {
// One path segment per goal id: an id with "/" or "?" stays inside its segment.
QString goalPath(const QString &goalId, const char *tail)
{
    // The tail is appended unencoded, so it must begin with "/". For example, goalId "a/b" with
    // "/cosign" yields the prefix, the encoded id, then "/cosign".
    return QStringLiteral("/work/goals/") + pathSegment(goalId) + QLatin1String(tail);
}
} // namespace

QCoro::Task<QList<TeamGoal>> WorkGoalsApiService::listGoals() const
{
    // Headers and client are held as locals before the first suspension, so the request keeps
    // using them even if the login changes while it waits.
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/work/goals"), auth);
    // The label names the list in any FormatError, and a single bad item fails the whole list.
    co_return readJsonList<TeamGoal>(response.body, "goals", &TeamGoal::fromJson);
}

QCoro::Task<QList<TeamGoal>> WorkGoalsApiService::listPendingCoSign() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/work/goals/pending-cosign"), auth);
    co_return readJsonList<TeamGoal>(response.body, "goals pending co-signature", &TeamGoal::fromJson);
}

QCoro::Task<TeamGoal> WorkGoalsApiService::createGoal(QString title, QStringList keyResults,
                                                      std::optional<QString> quarter) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // The body is built before any request, so an invalid input fails without contacting the
    // service.
    const Json body = createGoalBody(title, keyResults, quarter);
    const RestResponse response = co_await http->post(QStringLiteral("/work/goals"), body, auth);
    co_return TeamGoal::fromJson(response.jsonObject("TeamGoal"));
}

QCoro::Task<TeamGoal> WorkGoalsApiService::coSignGoal(QString goalId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = goalPath(goalId, "/cosign");
    // std::nullopt posts with no body at all.
    const RestResponse response = co_await http->post(path, std::nullopt, auth);
    co_return TeamGoal::fromJson(response.jsonObject("TeamGoal"));
}

QCoro::Task<SelfReport> WorkGoalsApiService::createSelfReport(QString goalId, QString claimedState,
                                                              bool sharedWithManager,
                                                              std::optional<double> progressValue,
                                                              std::optional<QString> note,
                                                              std::optional<Confidence> confidence) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // selfReportBody throws ArgumentError for a non-finite progress value, so the task fails
    // before the POST.
    const Json body = selfReportBody(claimedState, sharedWithManager, progressValue, note, confidence);
    const QString path = goalPath(goalId, "/self-reports");
    const RestResponse response = co_await http->post(path, body, auth);
    // Parsing only checks the answer's shape; SelfReport keeps no fields.
    co_return SelfReport::fromJson(response.jsonObject("SelfReport"));
}

QCoro::Task<GoalTransparency> WorkGoalsApiService::getTransparency(QString goalId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = goalPath(goalId, "/transparency");
    const RestResponse response = co_await http->get(path, auth);
    co_return GoalTransparency::fromJson(response.jsonObject("GoalTransparency"));
}

} // namespace velto
