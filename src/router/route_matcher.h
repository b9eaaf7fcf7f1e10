#pragma once
#include "router/route_table.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace velto {

// A location split into its parts. Path segments and query values are
// percent-decoded; a repeated query key keeps its first value.
struct ParsedLocation {
    bool absolute = false; // the path begins with "/"
    QString path;          // as written, without query and fragment
    QStringList segments;  // decoded, "/a/b" -> {"a", "b"}
    QMap<QString, QString> query;
};
ParsedLocation parseLocation(const QString &location);

// True when the location's path is `prefix` or lies below it, segment-wise
// ("/onboarding/x" is under "/onboarding", "/onboardingx" is not).
bool isUnderPath(const ParsedLocation &location, const QStringList &prefixSegments);

// One level of a match: the route and the screen it shows with its arguments.
struct MatchedRoute {
    const RouteDef *def = nullptr; // null for the router's error page
    ScreenId screen = ScreenId::RouterErrorPage;
    // Named arguments of the screen: QString for texts, bool for flags, the record
    // (as handed over) for a record argument. An absent argument has no key.
    QVariantMap args;
    bool usedFallback = false; // a record route shown without its record
    QString path;              // the path this level stands for ("/wallet" under "/wallet/send")

    QString text(const QString &name) const { return args.value(name).toString(); }
    std::optional<QString> optText(const QString &name) const;
    bool flag(const QString &name) const { return args.value(name).toBool(); }
};

struct RouteMatch {
    QString location; // as requested
    QString path;
    QMap<QString, QString> pathParams;
    QMap<QString, QString> query;
    QVariant extra;
    // From the outermost route to the matched one. A location that matches
    // nothing has a single `RouterErrorPage` level.
    std::vector<MatchedRoute> chain;
    std::optional<ShellId> shell; // set when the route belongs to a shell branch
    int branch = -1;

    bool found() const { return !chain.empty() && chain.front().def; }
    const MatchedRoute &leaf() const { return chain.back(); }
    ScreenId screen() const { return leaf().screen; }
};

// Matches by path, in table order, depth first; the first route whose pattern
// matches the whole path wins. The query never takes part in matching.
// `extra` is the record handed over with the navigation, if any.
RouteMatch matchLocation(const QString &location, const QVariant &extra = {},
                         const RouteTable &table = appRouteTable());

// True when `extra` holds a record of the given type name (namespace ignored).
bool extraHoldsType(const QVariant &extra, const QString &typeName);

} // namespace velto
