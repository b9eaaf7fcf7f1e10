/*
 * Parses JSON through a SAX builder that enforces byte, depth and entry limits. It merges
 * duplicate object keys so the last value wins in the first key's place. JsonReader then gives
 * typed, named access to an object's fields. parseJson drives nlohmann's sax_parse with a
 * DocumentBuilder. A limit breach or a parse error is recorded in the builder and rethrown after
 * parsing stops. Readers throw a FormatError that names record and key whenever a present field
 * has the wrong type.
 */
#include "foundation/json.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace velto {

namespace {

// Builds the document from the parser's events. nlohmann's own builder inserts each
// key of an ordered object by a linear search for an earlier one, which makes an
// object of n keys cost n^2; here a key is looked up in a small hash index of its
// object, built once the object outgrows a short linear scan.
class DocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Only a reference to the limits is kept, so the limits must outlive the builder, as they do
    // in parseJson.
    explicit DocumentBuilder(const JsonLimits &limits) : m_limits(limits) {}

    // Each scalar event returns false when place refuses the value for a limit; returning false
    // stops sax_parse.
    bool null() { return place(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return place(Json(v)) != nullptr; }
    bool number_integer(number_integer_t v) { return place(Json(v)) != nullptr; }
    bool number_unsigned(number_unsigned_t v) { return place(Json(v)) != nullptr; }
    bool number_float(number_float_t v, const string_t &) { return place(Json(v)) != nullptr; }
    bool string(string_t &v) { return place(Json(std::move(v))) != nullptr; }
    bool binary(binary_t &v) { return place(Json::binary(std::move(v))) != nullptr; }

    // The size hint from the parser is ignored; the containers grow as members arrive.
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    // The last key of an object is still pending here, so it is settled before the frame closes.
    // Otherwise a duplicate final key would survive as a second member.
    bool end_object()
    {
        Frame &f = m_stack.back();
        f.settle(static_cast<Json::object_t::Container &>(f.value->get_ref<Json::object_t &>()));
        return close();
    }
    bool end_array() { return close(); }

    // Object members are counted per key, and array elements in place, so both draw on one entry
    // budget.
    bool key(string_t &k)
    {
        if (!countEntry())
            return false;
        Frame &f = m_stack.back();
        auto &members = static_cast<Json::object_t::Container &>(f.value->get_ref<Json::object_t &>());
        f.settle(members);
        // The key is appended at once and checked against the earlier ones when the
        // next key (or the end of the object) comes: its slot is fetched meanwhile.
        const std::size_t hash = std::hash<std::string_view>{}(k);
        // The slot that settle will probe for this key is fetched now, while the key's value is
        // still being parsed.
        f.prefetch(hash);
        members.emplace_back(std::move(k), nullptr);
        f.pendingHash = hash;
        f.pending = true;
        // place writes the coming value through this pointer. It stays valid because the members
        // vector only grows at the next key.
        m_member = &members.back().second;
        return true;
    }

    // The error is stored and false returned. parseJson rethrows it as a FormatError carrying
    // nlohmann's message.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        m_error =
            std::make_exception_ptr(FormatError(QStringLiteral("invalid JSON: %1").arg(QString::fromUtf8(e.what()))));
        return false;
    }

    // Moves the root out, so it is meaningful once, after a successful parse.
    Json take() { return std::move(m_root); }
    std::exception_ptr error() const { return m_error; }

private:
    // One open array or object. Objects of more than kLinear keys get an open-
    // addressing index: each slot packs the upper half of a key's hash with its
    // position + 1 (0 is empty), and the table is kept at most 3/4 full.
    struct Frame {
        // Up to 16 members, duplicates are found by a linear scan. The index is first built when
        // the 17th member is added.
        static constexpr std::size_t kLinear = 16;
        // Selects the upper 32 bits of the hash as a tag. The lower 32 bits of a slot hold
        // position + 1.
        static constexpr std::uint64_t kTagMask = 0xffffffff00000000ull;
        Json *value;
        std::vector<std::uint64_t> index;
        // The last key appended and not yet checked against the earlier ones.
        bool pending = false;
        std::size_t pendingHash = 0;

        void prefetch(std::size_t hash) const
        {
            // The index size is always a power of two (64, 256, ...), so masking the hash gives a
            // slot.
            if (!index.empty())
                __builtin_prefetch(&index[hash & (index.size() - 1)]);
        }

        // Checks the pending key: a repeat of an earlier key gives its value to the
        // earlier member (which keeps its place) and is removed; it is the last
        // member, so that costs nothing.
        void settle(Json::object_t::Container &members)
        {
            if (!pending)
                return;
            pending = false;
            // The pending key is always the last member.
            const auto position = static_cast<std::uint32_t>(members.size() - 1);
            // For {"a":1,"b":2,"a":3}, the second "a" finds position 0. Member 0 takes the value 3
            // and the last member is dropped, giving {"a":3,"b":2}.
            if (const std::optional<std::uint32_t> earlier = find(members, position, pendingHash)) {
                members[*earlier].second = std::move(members.back().second);
                members.pop_back();
                return;
            }
            add(members, position, pendingHash);
        }

        std::optional<std::uint32_t> find(const Json::object_t::Container &members, std::uint32_t position,
                                          std::size_t hash) const
        {
            // Only members before position are searched, so the pending key never matches itself.
            const std::string &k = members[position].first;
            if (index.empty()) {
                for (std::uint32_t i = 0; i < position; ++i)
                    if (members[i].first == k)
                        return i;
                return std::nullopt;
            }
            const std::size_t mask = index.size() - 1;
            const std::uint64_t tag = std::uint64_t(hash) & kTagMask;
            // Linear probing ends at an empty slot. The table is never more than 3/4 full, so one
            // always exists. The tag check skips most string comparisons.
            for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
                const std::uint64_t entry = index[slot];
                if (entry == 0)
                    return std::nullopt;
                const auto at = static_cast<std::uint32_t>(entry) - 1;
                if ((entry & kTagMask) == tag && members[at].first == k)
                    return at;
            }
        }

        // members.size() is position + 1 here.
        void add(const Json::object_t::Container &members, std::uint32_t position, std::size_t hash)
        {
            if (members.size() <= kLinear)
                return;
            // With 64 slots, the 49th member triggers a rebuild, since 49·4 = 196 > 192, and the
            // table grows to 256. The 17th member builds the first table because the index is
            // still empty.
            if (index.empty() || members.size() * 4 > index.size() * 3) {
                // Rebuilt from the keys (a slot keeps only half of each hash), four
                // times larger, so that few keys are hashed more than twice.
                index.assign(std::max<std::size_t>(64, index.size() * 4), 0);
                for (std::uint32_t i = 0; i < position; ++i)
                    insert(std::hash<std::string_view>{}(members[i].first), i);
            }
            insert(hash, position);
        }

        void insert(std::size_t hash, std::uint32_t position)
        {
            const std::size_t mask = index.size() - 1;
            std::size_t slot = hash & mask;
            while (index[slot] != 0)
                slot = (slot + 1) & mask;
            // Storing position + 1 keeps 0 free to mean an empty slot.
            index[slot] = (std::uint64_t(hash) & kTagMask) | (std::uint64_t(position) + 1);
        }
    };

    // Records the JsonLimitError for parseJson to rethrow; returning false stops the parse.
    bool fail(JsonLimitError::Limit limit, qint64 allowed, const QString &message)
    {
        m_error = std::make_exception_ptr(JsonLimitError(limit, allowed, message));
        return false;
    }

    bool countEntry()
    {
        // A maxEntries of 0 or less means no limit. The count runs across the whole document, not
        // per container.
        if (m_limits.maxEntries > 0 && ++m_entries > m_limits.maxEntries)
            return fail(JsonLimitError::Limit::Entries, m_limits.maxEntries,
                        QStringLiteral("JSON holds more than %1 members and elements").arg(m_limits.maxEntries));
        return true;
    }

    // Puts a finished value where it belongs; nullptr when a limit refused it.
    Json *place(Json &&v)
    {
        // With no container open, the value is the document itself, whether a scalar or the
        // outermost container.
        if (m_stack.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json *parent = m_stack.back().value;
        // Array elements are appended after counting. Otherwise the parent is an object, and the
        // value fills the member slot that key prepared.
        if (parent->is_array()) {
            if (!countEntry())
                return nullptr;
            auto &items = parent->get_ref<Json::array_t &>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *m_member = std::move(v);
        return m_member;
    }

    bool open(Json &&container)
    {
        // With maxDepth 2, two nested containers are allowed. Opening a third fails because the
        // stack already holds 2 frames.
        if (m_limits.maxDepth > 0 && static_cast<int>(m_stack.size()) >= m_limits.maxDepth)
            return fail(JsonLimitError::Limit::Depth, m_limits.maxDepth,
                        QStringLiteral("JSON nested deeper than %1 levels").arg(m_limits.maxDepth));
        // The parent does not grow while this value is open, so the pointer stays valid.
        Json *at = place(std::move(container));
        if (!at)
            return false;
        m_stack.push_back(Frame{at, {}});
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    // The per-object frames are kept in a stack, innermost last.
    const JsonLimits &m_limits;
    Json m_root;
    std::vector<Frame> m_stack;
    Json *m_member = nullptr;
    qint64 m_entries = 0;
    std::exception_ptr m_error;
};

} // namespace

Json parseJson(QByteArrayView text, const JsonLimits &limits)
{
    // The size is checked before any parsing, so oversized text costs nothing. A maxBytes of 0 or
    // less disables the check.
    if (limits.maxBytes > 0 && text.size() > limits.maxBytes)
        throw JsonLimitError(JsonLimitError::Limit::Bytes, limits.maxBytes,
                             QStringLiteral("JSON text of %1 bytes exceeds %2").arg(text.size()).arg(limits.maxBytes));
    DocumentBuilder builder(limits);
    bool ok = false;
    try {
        // Exceptions that nlohmann throws instead of reporting through parse_error become
        // FormatErrors too.
        ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
    } catch (const nlohmann::json::exception &e) {
        throw FormatError(QStringLiteral("invalid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!ok) {
        // A recorded error (a limit, or parse_error's FormatError) is preferred over the generic
        // message.
        if (builder.error())
            std::rethrow_exception(builder.error());
        throw FormatError(QStringLiteral("invalid JSON"));
    }
    return builder.take();
}

Json parseJsonObject(QByteArrayView text, const char *what, const JsonLimits &limits)
{
    Json j = parseJson(text, limits);
    // A valid document that is not an object, such as an array or a number, is rejected with the
    // caller's name for it.
    if (!j.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return j;
}

QByteArray dumpJson(const Json &value)
{
    // Strict: text that is not UTF-8 must never reach the wire.
    const std::string s = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

JsonReader::JsonReader(const Json &object, const char *record) : m_obj(object), m_record(record)
{
    // Every accessor below can assume an object, since other values are refused here.
    if (!object.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(record)));
}

void JsonReader::fail(const char *key, const char *expected) const
{
    // The message reads "<record>.<key>: expected <what>".
    throw FormatError(
        QStringLiteral("%1.%2: expected %3").arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(expected)));
}

const Json *JsonReader::find(const char *key) const
{
    auto it = m_obj.find(key);
    // A null value counts as absent. Optional readers then give nullopt or their fallback, and
    // required ones throw.
    if (it == m_obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool JsonReader::has(const char *key) const { return find(key) != nullptr; }

QString JsonReader::reqString(const char *key) const
{
    const Json *v = find(key);
    if (!v || !v->is_string())
        fail(key, "text");
    return qs(v->get_ref<const std::string &>());
}

// Only absence or null yields nullopt; a present value of another type throws rather than being
// ignored.
std::optional<QString> JsonReader::optString(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, "text");
    return qs(v->get_ref<const std::string &>());
}

// The fallback covers only absence; a wrong type still throws.
QString JsonReader::stringOr(const char *key, const QString &fallback) const
{
    return optString(key).value_or(fallback);
}

qint64 JsonReader::reqInt(const char *key) const
{
    auto v = optInt(key);
    if (!v)
        fail(key, "an integer");
    return *v;
}

// Floats such as 1.0 are refused. Unsigned values above the qint64 maximum are refused as out of
// range.
std::optional<qint64> JsonReader::optInt(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(key, "an integer in range");
        return static_cast<qint64>(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    fail(key, "an integer");
}

qint64 JsonReader::intOr(const char *key, qint64 fallback) const { return optInt(key).value_or(fallback); }

// Integers go through optInt. Floats are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2,
// after a bound check just below the qint64 limit.
std::optional<qint64> JsonReader::optNumberAsInt(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer() || v->is_number_unsigned())
        return optInt(key);
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            fail(key, "a number in range");
        return static_cast<qint64>(std::trunc(d));
    }
    fail(key, "a number");
}

std::optional<double> JsonReader::optDouble(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    // Integers are accepted and converted to double.
    if (!v->is_number())
        fail(key, "a number");
    return v->get<double>();
}

double JsonReader::doubleOr(const char *key, double fallback) const { return optDouble(key).value_or(fallback); }

bool JsonReader::reqBool(const char *key) const
{
    auto v = optBool(key);
    if (!v)
        fail(key, "a boolean");
    return *v;
}

std::optional<bool> JsonReader::optBool(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(key, "a boolean");
    return v->get<bool>();
}

bool JsonReader::boolOr(const char *key, bool fallback) const { return optBool(key).value_or(fallback); }

const Json *JsonReader::optObject(const char *key) const
{
    const Json *v = find(key);
    // The pointer refers into the read object, so it is valid only as long as that object is.
    if (v && !v->is_object())
        fail(key, "an object");
    return v;
}

const Json *JsonReader::optArray(const char *key) const
{
    const Json *v = find(key);
    if (v && !v->is_array())
        fail(key, "an array");
    return v;
}

const Json &JsonReader::reqObject(const char *key) const
{
    const Json *v = optObject(key);
    if (!v)
        fail(key, "an object");
    return *v;
}

const Json &JsonReader::reqArray(const char *key) const
{
    const Json *v = optArray(key);
    if (!v)
        fail(key, "an array");
    return *v;
}

} // namespace velto
