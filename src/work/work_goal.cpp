/*
 * Converts goal and consent records between the service's JSON and C++ values: wire texts to enums
 * and back, strict readers for the goal, report, transparency and consent answers, and builders
 * for the request bodies the goals and consent clients post. Each fromJson opens a
 * workRecordReader and also reads keys it then drops, so a present value of the wrong type still
 * fails the answer. readReportValue turns typed text into a figure, and selfReportBody refuses
 * that figure if it is not finite before anything is sent.
 */
#include "work/work_goal.h"

#include "foundation/errors.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace velto {

GoalState goalStateFromString(const QString &wire)
{
    // "draft" is not in the table because it is the fallback. For example, "Settled" with a
    // capital letter matches no entry and reads as Draft.
    static const std::pair<const char *, GoalState> known[] = {{"co_signed", GoalState::CoSigned},
                                                               {"in_progress", GoalState::InProgress},
                                                               {"self_reported", GoalState::SelfReported},
                                                               {"acknowledged", GoalState::Acknowledged},
                                                               {"settled", GoalState::Settled}};
    for (const auto &[text, state] : known)
        if (wire == QLatin1String(text))
            return state;
    // Empty, unknown or differently cased text lands here.
    return GoalState::Draft;
}

QString goalStateWire(GoalState state)
{
    switch (state) {
    case GoalState::Draft:
        return QStringLiteral("draft");
    case GoalState::CoSigned:
        return QStringLiteral("co_signed");
    case GoalState::InProgress:
        return QStringLiteral("in_progress");
    case GoalState::SelfReported:
        return QStringLiteral("self_reported");
    case GoalState::Acknowledged:
        return QStringLiteral("acknowledged");
    case GoalState::Settled:
        return QStringLiteral("settled");
    }
    // Reached only by a value cast outside the enumerators, since every named state returns inside
    // the switch.
    return QStringLiteral("draft");
}

// Clamps at both ends: -1 gives "on_track" and 5 gives "blocked", so every int has a wire text.
QString confidenceWire(int position)
{
    if (position <= 0)
        return QStringLiteral("on_track");
    if (position == 1)
        return QStringLiteral("at_risk");
    return QStringLiteral("blocked");
}

std::optional<Confidence> confidenceFromString(const QString &wire)
{
    if (wire == QLatin1String("on_track"))
        return Confidence::OnTrack;
    if (wire == QLatin1String("at_risk"))
        return Confidence::AtRisk;
    if (wire == QLatin1String("blocked"))
        return Confidence::Blocked;
    // Unlike goal states, an unknown confidence has no default and reads as none.
    return std::nullopt;
}

TeamGoal TeamGoal::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "TeamGoal");
    TeamGoal g;
    g.id = r.reqString("id");
    g.title = r.reqString("title");
    // An absent or null list leaves keyResults empty. An item that is not a string fails the
    // record through r.fail before get<std::string> is reached.
    if (const Json *results = r.optArray("key_results")) {
        for (const Json &item : *results) {
            if (!item.is_string())
                r.fail("key_results", "a list of texts");
            g.keyResults << qs(item.get<std::string>());
        }
    }
    // A missing state falls back to "draft", and unknown text also reads as Draft through
    // goalStateFromString.
    g.agreementState = goalStateFromString(r.stringOr("agreement_state", QStringLiteral("draft")));
    g.incentiveEligible = r.boolOr("incentive_eligible", false);
    g.quarter = r.optString("quarter");
    // Read only so that a wrong type fails the record; the values are not kept.
    for (const char *key : {"manager_account_id", "co_signed_at", "acknowledged_at", "settled_at", "created_at"})
        r.optString(key);
    return g;
}

SelfReport SelfReport::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "SelfReport");
    r.reqString("id");
    r.reqString("goal_id");
    for (const char *key : {"claimed_state", "note", "confidence", "created_at"})
        r.optString(key);
    r.optBool("shared_with_manager");
    r.optDouble("progress_value");
    // Every key has been type-checked by this point, and the record itself carries nothing.
    return {};
}

GoalTransparency GoalTransparency::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "GoalTransparency");
    r.optString("manager_name");
    // manager_name is checked but dropped; only the shared flag is kept, defaulting to false.
    return {r.boolOr("last_report_shared", false)};
}

ConsentState ConsentState::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "ConsentState");
    r.optBool("org_link");
    r.optString("version");
    r.optBool("needs_reconsent");
    // org_link, version and needs_reconsent are validated and dropped; only the performance module
    // flag survives.
    return {r.boolOr("performance_module", false)};
}

// An empty keyResults list still sends "key_results" as an empty array. "quarter" appears only
// when given.
Json createGoalBody(const QString &title, const QStringList &keyResults, const std::optional<QString> &quarter)
{
    Json body = Json::object();
    body["title"] = ss(title);
    Json results = Json::array();
    for (const QString &k : keyResults)
        results.push_back(ss(k));
    body["key_results"] = std::move(results);
    if (quarter)
        body["quarter"] = ss(*quarter);
    return body;
}

Json selfReportBody(const QString &claimedState, bool sharedWithManager, std::optional<double> progressValue,
                    const std::optional<QString> &note, std::optional<Confidence> confidence)
{
    Json body = Json::object();
    body["claimed_state"] = ss(claimedState);
    body["shared_with_manager"] = sharedWithManager;
    // The throw comes before the body is returned, so no request is made for a non-finite figure.
    if (progressValue) {
        // JSON has no infinity or not-a-number; writing one would send a null.
        if (!std::isfinite(*progressValue))
            throw ArgumentError(QStringLiteral("progress_value: not a finite number"));
        body["progress_value"] = *progressValue;
    }
    if (note)
        body["note"] = ss(*note);
    if (confidence)
        body["confidence"] = ss(confidenceWire(*confidence));
    return body;
}

std::optional<double> readReportValue(const QString &text)
{
    // For example, "5", "5.", ".5" and "-1e3" match, while ".", "1e" and "1,5" do not. The word
    // pattern takes only "infinity" or "nan" with an optional sign, in any case.
    static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    static const QRegularExpression word(QStringLiteral("^[+-]?(?:infinity|nan)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    // The words are tested first because the number pattern rejects them. "-Infinity" gives
    // negative infinity, and "-nan" gives NaN with its sign dropped.
    if (word.match(t).hasMatch()) {
        const bool negative = t.startsWith(QLatin1Char('-'));
        if (t.endsWith(QLatin1String("nan"), Qt::CaseInsensitive))
            return std::numeric_limits<double>::quiet_NaN();
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Beyond the range of a double the literal reads as infinity, as the parser would.
    if (!ok)
        return t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity();
    return v;
}

Json consentBody(const QString &consentType, const QString &action)
{
    Json body = Json::object();
    body["consent_type"] = ss(consentType);
    body["action"] = ss(action);
    // Grants and revocations both carry the same fixed version constant.
    body["version"] = ss(kWorkConsentVersion);
    return body;
}

} // namespace velto
