/*
 * Parses a location into decoded path segments and a query map where the first value of a key
 * wins. It then matches the segments against the route table with a depth-first walk: top-level
 * routes and shell branches in table order, descending into children until every segment is used.
 * A match becomes one `MatchedRoute` per level, with that level's path prefix and arguments taken
 * from path parameters, the query, constants and the extra value. No match gives one level with no
 * route.
 */
#include "router/route_matcher.h"

#include <QUrl>

namespace velto {

namespace {

QString decodeComponent(QString text, bool plusIsSpace)
{
    // Only query text turns "+" into a space; path segments keep "+".
    if (plusIsSpace)
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QStringList patternSegments(const QString &pattern)
{
    QString p = pattern;
    // "/" and "" both split to one empty segment, so the pattern "/" matches the location "/".
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return p.split(QLatin1Char('/'));
}

struct Walker {
    const ParsedLocation &loc;
    QMap<QString, QString> params;
    std::vector<const RouteDef *> chain;

    bool match(const RouteDef &r, qsizetype pos)
    {
        const QStringList pat = patternSegments(r.pattern);
        // Fails early when fewer segments remain than the pattern needs.
        if (pos + pat.size() > loc.segments.size())
            return false;
        // Snapshot of the bindings, so a failed attempt leaves no parameters behind.
        const QMap<QString, QString> saved = params;
        for (qsizetype i = 0; i < pat.size(); ++i) {
            const QString &p = pat[i];
            const QString &s = loc.segments[pos + i];
            if (p.startsWith(QLatin1Char(':'))) {
                // A parameter needs a non-empty segment: "/rooms/" ends in "", so ":id" fails
                // there.
                if (s.isEmpty()) {
                    params = saved;
                    return false;
                }
                params.insert(p.mid(1), s);
            } else if (p != s) {
                params = saved;
                return false;
            }
        }
        chain.push_back(&r);
        const qsizetype next = pos + pat.size();
        // A route matches only when it uses the last segment; any leftover segments must be
        // matched by a child.
        if (next == loc.segments.size())
            return true;
        // Children are tried in order, and the first full match wins.
        for (const RouteDef &c : r.children)
            if (match(c, next))
                return true;
        chain.pop_back();
        params = saved;
        return false;
    }
};

MatchedRoute buildLevel(const RouteDef &r, const RouteMatch &m)
{
    MatchedRoute out;
    out.def = &r;
    out.screen = r.screen;
    for (const ArgSpec &a : r.args) {
        switch (a.source) {
        case ArgSpec::Source::PathParam:
            // A parameter that is not bound gives an empty string.
            out.args.insert(a.name, m.pathParams.value(a.key));
            break;
        case ArgSpec::Source::QueryText:
            // A key that is present, even with an empty value, beats the fallback; with neither,
            // the argument is left out.
            if (m.query.contains(a.key))
                out.args.insert(a.name, m.query.value(a.key));
            else if (a.fallback)
                out.args.insert(a.name, *a.fallback);
            break;
        case ArgSpec::Source::QueryFlag:
            // True only when the key is present and its value equals `equals`.
            out.args.insert(a.name, m.query.contains(a.key) && m.query.value(a.key) == a.equals);
            break;
        case ArgSpec::Source::Constant:
            out.args.insert(a.name, a.constant);
            break;
        }
    }
    if (r.extra) {
        // A missing extra, or one of another type, swaps the screen for the route's fallback.
        if (extraHoldsType(m.extra, r.extra->typeName)) {
            out.args.insert(r.extra->argName, m.extra);
        } else {
            out.screen = r.extra->fallback;
            out.usedFallback = true;
        }
    }
    return out;
}

} // namespace

std::optional<QString> MatchedRoute::optText(const QString &name) const
{
    const auto it = args.constFind(name);
    if (it == args.constEnd())
        return std::nullopt;
    return it->toString();
}

ParsedLocation parseLocation(const QString &location)
{
    ParsedLocation out;
    QString rest = location;
    // The fragment is dropped before the query is split off.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    const QString queryText = q >= 0 ? rest.mid(q + 1) : QString();
    out.path = q >= 0 ? rest.left(q) : rest;
    // A relative path gets no segments, so it never matches and ends on the error level.
    out.absolute = out.path.startsWith(QLatin1Char('/'));
    if (out.absolute) {
        // Split before decoding, so an encoded "/" stays inside its segment.
        for (const QString &seg : out.path.mid(1).split(QLatin1Char('/')))
            out.segments << decodeComponent(seg, false);
    }
    for (const QString &pair : queryText.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = decodeComponent(eq >= 0 ? pair.left(eq) : pair, true);
        const QString value = eq >= 0 ? decodeComponent(pair.mid(eq + 1), true) : QString();
        // First value wins: "a=1&a=2" keeps "1". A key without "=" gets a null value.
        if (!out.query.contains(key))
            out.query.insert(key, value);
    }
    return out;
}

bool isUnderPath(const ParsedLocation &location, const QStringList &prefixSegments)
{
    if (!location.absolute || location.segments.size() < prefixSegments.size())
        return false;
    for (qsizetype i = 0; i < prefixSegments.size(); ++i)
        if (location.segments[i] != prefixSegments[i])
            return false;
    return true;
}

bool extraHoldsType(const QVariant &extra, const QString &typeName)
{
    if (!extra.isValid())
        return false;
    // Only the unqualified type name is compared: "velto::Foo" becomes "Foo".
    QString name = QString::fromLatin1(extra.metaType().name());
    const qsizetype sep = name.lastIndexOf(QLatin1String("::"));
    if (sep >= 0)
        name = name.mid(sep + 2);
    return name == typeName;
}

RouteMatch matchLocation(const QString &location, const QVariant &extra, const RouteTable &table)
{
    const ParsedLocation loc = parseLocation(location);
    RouteMatch m;
    m.location = location;
    m.path = loc.path;
    m.query = loc.query;
    m.extra = extra;

    Walker w{loc, {}, {}};
    bool found = false;
    if (loc.absolute) {
        for (const TopLevelEntry &e : table.entries()) {
            if (const auto *r = std::get_if<RouteDef>(&e)) {
                // Table order decides; the loop breaks at the first entry that matches.
                found = w.match(*r, 0);
            } else {
                const ShellDef &shell = std::get<ShellDef>(e);
                for (size_t b = 0; b < shell.branches.size() && !found; ++b) {
                    // Branches are tried in order, and the matching one records the shell and
                    // branch index.
                    found = w.match(shell.branches[b], 0);
                    if (found) {
                        m.shell = shell.id;
                        m.branch = int(b);
                    }
                }
            }
            if (found)
                break;
        }
    }
    if (!found) {
        MatchedRoute error;
        error.path = loc.path;
        m.chain.push_back(error);
        return m;
    }

    // The bindings of the whole chain; a name bound at two levels keeps the deeper value.
    m.pathParams = w.params;
    qsizetype consumed = 0;
    for (size_t i = 0; i < w.chain.size(); ++i) {
        const RouteDef *r = w.chain[i];
        // Each level reads the whole match's parameters, so a parent level can take a parameter
        // bound by a child pattern.
        MatchedRoute level = buildLevel(*r, m);
        consumed += patternSegments(r->pattern).size();
        // The raw, still-encoded prefix of the path: "/rooms/42/chat" matched by "rooms/:id" then
        // "chat" gives "/rooms/42" and "/rooms/42/chat".
        level.path = QLatin1Char('/') + loc.path.mid(1).split(QLatin1Char('/')).mid(0, consumed).join(QLatin1Char('/'));
        m.chain.push_back(std::move(level));
    }
    return m;
}

} // namespace velto
