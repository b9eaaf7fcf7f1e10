// Reading JSON that a hostile peer wrote: deep nesting, huge objects, repeated keys
// and the limits of one document.
#include "foundation/json.h"
#include "foundation/json_list.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace velto;

namespace {

QByteArray nested(int depth, char open = '[', char close = ']')
{
    return QByteArray(depth, open) + QByteArray(depth, close);
}

QByteArray flatObject(int keys)
{
    QByteArray text = "{";
    for (int i = 0; i < keys; ++i) {
        if (i)
            text += ',';
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    return text + "}";
}

JsonLimitError::Limit limitOf(const QByteArray &text, const JsonLimits &limits)
{
    try {
        parseJson(text, limits);
    } catch (const JsonLimitError &e) {
        return e.limit();
    }
    ADD_FAILURE() << "expected a JsonLimitError for " << text.left(40).constData();
    return JsonLimitError::Limit::Bytes;
}

} // namespace

TEST(JsonLimits, NestingBeyondTheLimitIsATypedErrorAtParseTime)
{
    // 64 levels read; the 65th is refused. A 200 KB run of brackets, which once
    // overflowed the stack when the value was copied or logged, is refused the same way.
    EXPECT_NO_THROW(parseJson(nested(64)));
    EXPECT_EQ(limitOf(nested(65), JsonLimits::document()), JsonLimitError::Limit::Depth);
    EXPECT_EQ(limitOf(nested(200'000), JsonLimits::frame()), JsonLimitError::Limit::Depth);
    QByteArray objects;
    for (int i = 0; i < 100'000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(limitOf(objects, JsonLimits::reply()), JsonLimitError::Limit::Depth);

    // A limit error is a FormatError: callers that drop bad input drop it too.
    EXPECT_THROW(parseJsonObject(nested(100, '{', '}')), FormatError);
    // Bad syntax stays a plain FormatError.
    try {
        parseJson("[1,");
        ADD_FAILURE();
    } catch (const JsonLimitError &) {
        ADD_FAILURE() << "syntax error reported as a limit";
    } catch (const FormatError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("invalid JSON")));
    }
}

TEST(JsonLimits, SizeAndEntryLimits)
{
    const QByteArray text = flatObject(1000);
    EXPECT_EQ(limitOf(text, {64, text.size() - 1, 0}), JsonLimitError::Limit::Bytes);
    EXPECT_NO_THROW(parseJson(text, {64, text.size(), 1000}));
    EXPECT_EQ(limitOf(text, {64, 0, 999}), JsonLimitError::Limit::Entries);
    // Array elements count as entries too, nested ones included.
    EXPECT_EQ(limitOf("[[1,2],[3,4]]", {64, 0, 5}), JsonLimitError::Limit::Entries);
    EXPECT_NO_THROW(parseJson("[[1,2],[3,4]]", {64, 0, 6}));
    try {
        parseJson(flatObject(30'000), JsonLimits::frame());
        ADD_FAILURE();
    } catch (const JsonLimitError &e) {
        EXPECT_EQ(e.allowed(), JsonLimits::frame().maxEntries);
        EXPECT_STREQ(e.typeName(), "JsonLimitError");
    }
}

TEST(JsonLimits, LargeObjectsReadInLinearTimeKeepingOrder)
{
    // 80,000 keys once took seconds (each insert searched every earlier key). Four
    // times the keys must cost about four times as long, not sixteen: a ratio holds
    // whatever the build's optimisation. The two sizes alternate and each keeps its
    // best of five, so a burst of load on the machine weighs on both alike.
    const QByteArray text = flatObject(80'000);
    const QByteArray quarterText = flatObject(20'000);
    const auto parseNs = [](const QByteArray &body) {
        QElapsedTimer timer;
        timer.start();
        (void)parseJson(body);
        return timer.nsecsElapsed();
    };
    qint64 quarter = std::numeric_limits<qint64>::max();
    qint64 whole = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        quarter = std::min(quarter, parseNs(quarterText));
        whole = std::min(whole, parseNs(text));
    }
    EXPECT_LT(whole, quarter * 12) << whole << " ns against " << quarter << " ns for a quarter";
    const Json j = parseJson(text);
    ASSERT_EQ(j.size(), 80'000u);
    int i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        ASSERT_EQ(it.key(), "k" + std::to_string(i));
        ASSERT_EQ(it.value(), i);
    }
    // Re-serialised as read: key order is what the wire and the stored files keep.
    EXPECT_EQ(dumpJson(j), text);
}

TEST(JsonLimits, RepeatedKeysKeepTheirFirstPlaceAndLastValue)
{
    // Small objects (linear scan) and large ones (indexed) behave alike.
    for (int keys : {3, 40}) {
        QByteArray text = "{\"b\":1";
        for (int i = 0; i < keys; ++i)
            text += ",\"x" + QByteArray::number(i) + "\":0";
        text += ",\"b\":{\"deep\":[1]},\"a\":2,\"x1\":7}";
        const Json j = parseJson(text);
        ASSERT_EQ(j.size(), static_cast<std::size_t>(keys) + 2) << keys;
        EXPECT_EQ(j.begin().key(), "b");
        EXPECT_EQ(j["b"], (Json{{"deep", Json::array({1})}}));
        EXPECT_EQ(j["x1"], 7);
        EXPECT_EQ((--j.end()).key(), "a");
    }
    // One key repeated 100,000 times: one member, read as fast as distinct keys.
    QByteArray same = "{";
    for (int i = 0; i < 100'000; ++i)
        same += (i ? ",\"a\":" : "\"a\":") + QByteArray::number(i);
    const Json one = parseJson(same + "}");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one["a"], 99'999);
    // Values of every kind survive the reading.
    const Json all = parseJson(R"({"n":null,"t":true,"i":-4,"u":18446744073709551615,"f":4.0,"s":"한","a":[{}]})");
    EXPECT_EQ(dumpJson(all),
              QByteArray(R"({"n":null,"t":true,"i":-4,"u":18446744073709551615,"f":4.0,"s":"한","a":[{}]})"));
}

TEST(JsonLists, ShapesOfAListAnswer)
{
    // Each element must be a number; the reader's own failure fails the whole list.
    const auto readNumber = [](const Json &j) {
        if (!j.is_number_integer())
            throw FormatError(QStringLiteral("not a number"));
        return j.get<int>();
    };
    struct Case {
        const char *name;
        QByteArray body;
        JsonNullList null;
        std::optional<QList<int>> expected; // none: a FormatError
    };
    const Case cases[] = {
        {"empty body", "", JsonNullList::Fails, QList<int>{}},
        {"blank body", " \n ", JsonNullList::Empty, QList<int>{}},
        {"null read as empty", "null", JsonNullList::Empty, QList<int>{}},
        {"null refused", "null", JsonNullList::Fails, std::nullopt},
        {"a list", "[1, 2, 3]", JsonNullList::Empty, QList<int>{1, 2, 3}},
        {"an object", R"({"a": 1})", JsonNullList::Empty, std::nullopt},
        {"a string", R"("[1]")", JsonNullList::Empty, std::nullopt},
        {"one bad element", R"([1, "2", 3])", JsonNullList::Empty, std::nullopt},
        {"cut off", "[1, 2", JsonNullList::Empty, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(readJsonList<int>(c.body, "numbers", readNumber, c.null), *c.expected);
        } else {
            EXPECT_THROW(readJsonList<int>(c.body, "numbers", readNumber, c.null), FormatError);
        }
    }
    // The list's name is in the error; the limits are the caller's.
    try {
        readJsonList<int>("{}", "widgets", readNumber);
        ADD_FAILURE();
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("widgets: expected a JSON list"));
    }
    EXPECT_THROW(readJsonList<int>("[1,2,3]", "numbers", readNumber, JsonNullList::Empty, {64, 0, 2}), JsonLimitError);
}
