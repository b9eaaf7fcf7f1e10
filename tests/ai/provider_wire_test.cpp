// Each back end's wire form: request bodies with their key order and headers as
// the fake vendors record them, and the mapping of every line kind to deltas.
#include "ai/providers/anthropic_provider.h"
#include "vendor_fixture.h"

using namespace velto;
using namespace velto::test;

namespace {

// A conversation that touches every block kind: user text, an assistant turn with
// text and a tool call, another with only a call, results (one failed), a message
// whose text is ignored beside its blocks, and one of empty text blocks.
ChatRequest everyBlockRequest(const QString &model)
{
    ChatRequest r;
    r.model = model;
    // Each entry is role, plain text, then blocks. The wire forms below show the regrouping: the
    // tool turn holding two results becomes two OpenAI "tool" messages, but one Anthropic or
    // Google user message with two result parts. A message whose blocks are all empty text keeps
    // its role, with null, "" or an empty parts list depending on the vendor.
    r.messages = {
        {ChatRole::user, QStringLiteral("할 일 보여줘"), {}},
        {ChatRole::assistant,
         {},
         {TextBlock{QStringLiteral("볼게요")}, ToolUseBlock{"c1", "todo.list", Json::object()}}},
        {ChatRole::tool, {}, {ToolResultBlock{"c1", R"([{"id":"t1"}])", false}}},
        {ChatRole::assistant, {}, {ToolUseBlock{"c2", "todo.create", Json{{"title", "보고서"}}}}},
        {ChatRole::tool, {}, {ToolResultBlock{"c2", "denied", true}, ToolResultBlock{"c3", "ok", false}}},
        {ChatRole::user, QStringLiteral("ignored"), {TextBlock{QStringLiteral("blocks win")}}},
        {ChatRole::user, {}, {TextBlock{}, TextBlock{}}},
    };
    // tools is optional. Tests below also set it to an empty vector or reset it, and in both cases
    // the body carries no "tools" key.
    r.tools =
        std::vector<ToolSpec>{{"todo.list", "List to-dos", Json{{"type", "object"}, {"properties", Json::object()}}}};
    return r;
}

// name labels a failing case, lines are fed in order to one mapper, and deltas are the expected
// results as describeAll renders them.
struct MappingCase {
    const char *name;
    QStringList lines;
    QStringList deltas;
};

// Each case gets a fresh Mapper, so call counters and open calls never leak between cases. All
// lines of one case share that mapper and one output vector, so the expected deltas follow the
// order across lines, not per line.
template <class Mapper>
void expectMappings(const std::vector<MappingCase> &cases)
{
    for (const MappingCase &c : cases) {
        Mapper mapper;
        std::vector<ChatDelta> deltas;
        for (const QString &line : c.lines)
            mapper.map(line, deltas);
        EXPECT_EQ(describeAll(deltas), c.deltas) << c.name;
    }
}

// Each line goes alone to a fresh mapper and must throw FormatError. These lines are valid JSON
// whose known fields have the wrong kind. Lines that are not JSON, or not an object, are instead
// skipped silently in the mapping cases.
template <class Mapper>
void expectRejected(const QStringList &lines)
{
    for (const QString &line : lines) {
        Mapper mapper;
        std::vector<ChatDelta> deltas;
        EXPECT_THROW(mapper.map(line, deltas), FormatError) << qPrintable(line);
    }
}

// Prefixes the SSE "data: " field, with one space, to raw JSON.
QString dataLine(const char *json) { return QStringLiteral("data: ") + QString::fromUtf8(json); }

// The body is compared as a dumped string, so key order is part of what is checked. The stream's
// items are thrown away; only what the fake vendor recorded matters.
TEST_F(VendorTest, OpenAiBodyAndHeaders)
{
    const VendorUnderTest v = openAi();
    (void)runTask(collectItems(v.provider->stream(everyBlockRequest("gpt-4o"), v.creds)));
    // Exactly one request reached the fake, so front() is the body of this stream call.
    ASSERT_EQ(v.fake->bodies.size(), 1);
    // Call arguments go out as a JSON string ("{}"), not an object. An assistant turn with only a
    // call sends content null. "tools" wraps each spec as type function with its schema under
    // parameters. The request sets no token limit, yet the body carries max_tokens 2048.
    EXPECT_EQ(
        dumpJson(v.fake->bodies.front()).toStdString(),
        R"({"model":"gpt-4o","stream":true,"stream_options":{"include_usage":true},"max_tokens":2048,"messages":[)"
        R"({"role":"user","content":"할 일 보여줘"},)"
        R"({"role":"assistant","content":"볼게요","tool_calls":[{"id":"c1","type":"function","function":{"name":"todo.list","arguments":"{}"}}]},)"
        R"({"role":"tool","tool_call_id":"c1","content":"[{\"id\":\"t1\"}]"},)"
        R"({"role":"assistant","content":null,"tool_calls":[{"id":"c2","type":"function","function":{"name":"todo.create","arguments":"{\"title\":\"보고서\"}"}}]},)"
        R"({"role":"tool","tool_call_id":"c2","content":"denied"},{"role":"tool","tool_call_id":"c3","content":"ok"},)"
        R"({"role":"user","content":"blocks win"},{"role":"user","content":null}],)"
        R"("tools":[{"type":"function","function":{"name":"todo.list","description":"List to-dos","parameters":{"type":"object","properties":{}}}}]})");
    // The first POST to the vendor's chat path is the request whose body was checked above.
    const FakeRequest sent = service.requestsTo("POST", v.path).front();
    // OpenAI takes its key as a bearer token in the authorization header.
    EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer ") + FakeAiVendors::kOpenAiKey);
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("accept"), "text/event-stream");

    // An empty tools list is sent as no tools at all; a tool message without results gives nothing.
    ChatRequest bare = simpleRequest("gpt-4o-mini");
    bare.tools = std::vector<ToolSpec>{};
    // A tool message whose blocks hold no ToolResultBlock adds no message at all: the TextBlock
    // "x" is not sent.
    bare.messages.push_back({ChatRole::tool, {}, {TextBlock{"x"}}});
    (void)runTask(collectItems(v.provider->stream(bare, v.creds)));
    // last() is this second request's body. It has no "tools" key even though tools is set to an
    // empty vector.
    EXPECT_EQ(dumpJson(v.fake->bodies.last()).toStdString(),
              R"({"model":"gpt-4o-mini","stream":true,"stream_options":{"include_usage":true},"max_tokens":2048,)"
              R"("messages":[{"role":"user","content":"안녕"}]})");
}

TEST(OpenAiMappingTest, Chunks)
{
    // Builds one data line with a single choice at index 0. delta is raw JSON, and finish is
    // spliced in as raw JSON too, so the default "null" is a JSON null, while a reason must carry
    // its own quotes.
    const auto chunk = [](const char *delta, const char *finish = "null") {
        return QStringLiteral(R"(data: {"choices":[{"index":0,"delta":%1,"finish_reason":%2}]})")
            .arg(QString::fromUtf8(delta), QString::fromUtf8(finish));
    };
    // An empty content gives no delta, and "reasoning" maps to thinking. completion_tokens 3.7 is
    // cut to 3. Calls are keyed by index: the id and name come only from the first piece at that
    // index, so "late" is ignored and the pieces still go to b, while empty arguments give no args
    // delta. The finish closes every open call in index order, then gives stop(toolUse). Pieces at
    // an index with no started call are dropped. length maps to maxTokens, content_filter to
    // refusal, and stop or any unknown reason to endTurn.
    expectMappings<OpenAiLineMapper>({
        {"text, empty text, reasoning",
         {chunk(R"({"content":"안"})"), chunk(R"({"content":""})"), chunk(R"({"reasoning":"생각"})")},
         {"text(안)", "thinking(생각)"}},
        {"usage-only last chunk",
         {dataLine(R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":3.7}})")},
         {"usage(9,3)"}},
        {"two calls in pieces, ends at the finish",
         {chunk(R"({"tool_calls":[{"index":0,"id":"a","function":{"name":"todo.list","arguments":""}}]})"),
          chunk(R"({"tool_calls":[{"index":1,"id":"b","function":{"name":"todo.create","arguments":"{\"ti"}}]})"),
          chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":"{}"}}]})"),
          chunk(R"({"tool_calls":[{"index":1,"id":"late","function":{"arguments":"tle\":1}"}}]})"),
          chunk("{}", R"("tool_calls")")},
         {"start(a,todo.list)", "start(b,todo.create)", "args(b,{\"ti)", "args(a,{})", "args(b,tle\":1})", "end(a)",
          "end(b)", "stop(toolUse)"}},
        {"arguments at an index with no call",
         {chunk(R"({"tool_calls":[{"index":3,"function":{"arguments":"{}"}}]})")},
         {}},
        {"finish reasons",
         {chunk("{}", R"("length")"), chunk("{}", R"("content_filter")"), chunk("{}", R"("stop")"),
          chunk("{}", R"("other")")},
         {"stop(maxTokens)", "stop(refusal)", "stop(endTurn)", "stop(endTurn)"}},
        {"lines that are skipped",
         {"event: x", ": comment", "", "data:", "data: [1,2]", "data: not json", "data:{\"choices\":[]}"},
         {}},
    });
    // "[DONE]" ends the response: the mapper says so and the frame reads no further.
    OpenAiLineMapper done;
    // Collects what the [DONE] line emits, which must be nothing.
    std::vector<ChatDelta> out;
    done.map(QStringLiteral("data: [DONE]"), out);
    EXPECT_TRUE(done.ended());
    EXPECT_TRUE(out.empty());
    // Each line throws: choices not an array, a choice not an object, content a number,
    // finish_reason a number, index a string, prompt_tokens a string.
    expectRejected<OpenAiLineMapper>({dataLine(R"({"choices":"x"})"), dataLine(R"({"choices":[3]})"),
                                      dataLine(R"({"choices":[{"delta":{"content":5}}]})"),
                                      dataLine(R"({"choices":[{"finish_reason":1}]})"),
                                      dataLine(R"({"choices":[{"delta":{"tool_calls":[{"index":"0","id":"a"}]}}]})"),
                                      dataLine(R"({"usage":{"prompt_tokens":"9"}})")});
}

// The fake serves one reply of three lines. The text line after the end line must never surface,
// so reading stops at the end line instead of running to the end of the stream.
TEST_F(VendorTest, OpenAiDoneEndsTheStreamOverTheWire)
{
    const VendorUnderTest v = openAi();
    v.fake->scripts.append(FakeStream::ofPieces({v.textLine("a"), v.endLine, v.textLine("after")}));
    EXPECT_EQ(describeAll(streamAll(v)), QStringList{"text(a)"});
}

// Google's body has no model field, since the model goes into the path. Roles are user and model,
// and each tool result becomes a user functionResponse part named by the function of the call with
// that id. c3 has no earlier call, so its own id stands in as the name. The failed flag of
// "denied" is not carried. The limit sits in generationConfig as maxOutputTokens 2048.
TEST_F(VendorTest, GoogleBodyPathAndHeaders)
{
    const VendorUnderTest v = google();
    (void)runTask(collectItems(v.provider->stream(everyBlockRequest("gemini-2.5-pro"), v.creds)));
    ASSERT_EQ(v.fake->bodies.size(), 1);
    EXPECT_EQ(
        dumpJson(v.fake->bodies.front()).toStdString(),
        R"({"contents":[{"role":"user","parts":[{"text":"할 일 보여줘"}]},)"
        R"({"role":"model","parts":[{"text":"볼게요"},{"functionCall":{"name":"todo.list","args":{}}}]},)"
        R"({"role":"user","parts":[{"functionResponse":{"name":"todo.list","response":{"result":"[{\"id\":\"t1\"}]"}}}]},)"
        R"({"role":"model","parts":[{"functionCall":{"name":"todo.create","args":{"title":"보고서"}}}]},)"
        R"({"role":"user","parts":[{"functionResponse":{"name":"todo.create","response":{"result":"denied"}}},{"functionResponse":{"name":"c3","response":{"result":"ok"}}}]},)"
        R"({"role":"user","parts":[{"text":"blocks win"}]},{"role":"user","parts":[]}],)"
        R"("tools":[{"functionDeclarations":[{"name":"todo.list","description":"List to-dos","parameters":{"type":"object","properties":{}}}]}],)"
        R"("generationConfig":{"maxOutputTokens":2048}})");
    // The fake serves Google under a /google prefix, and the model is a path segment before
    // :streamGenerateContent.
    const FakeRequest sent =
        service.requestsTo("POST", "/google/v1beta/models/gemini-2.5-pro:streamGenerateContent").front();
    // Streaming is asked for with the alt=sse query. The key goes in x-goog-api-key, never in
    // authorization.
    EXPECT_EQ(sent.query.queryItemValue("alt"), "sse");
    EXPECT_EQ(sent.header("x-goog-api-key"), FakeAiVendors::kGoogleKey);
    EXPECT_EQ(sent.header("accept"), "text/event-stream");
    EXPECT_TRUE(sent.header("authorization").isEmpty());

    // The model is one path segment: nothing in it reaches another path or the query.
    EXPECT_EQ(GoogleProvider::streamPath("../x?alt=json#f"),
              "/v1beta/models/..%2Fx%3Falt%3Djson%23f:streamGenerateContent?alt=sse");
}

TEST(GoogleMappingTest, Candidates)
{
    // Builds one data line with a single candidate holding the given parts, plus finishReason only
    // when finish is not null.
    const auto parts = [](const char *partsJson, const char *finish = nullptr) {
        QString candidate =
            QStringLiteral(R"({"content":{"role":"model","parts":%1})").arg(QString::fromUtf8(partsJson));
        if (finish)
            candidate += QStringLiteral(R"(,"finishReason":"%1")").arg(QString::fromUtf8(finish));
        return QStringLiteral(R"(data: {"candidates":[%1}]})").arg(candidate);
    };
    // A part with thought true maps to thinking, and an empty text or a thought without text gives
    // nothing. Each functionCall gives start, its whole args (or {} when absent) and end at once,
    // with ids call_0, call_1 and so on counted over the mapper's whole life, not per chunk. STOP
    // after a call gives toolUse. STOP and OTHER map to endTurn, MAX_TOKENS to maxTokens, and
    // SAFETY, RECITATION, BLOCKLIST and PROHIBITED_CONTENT to refusal. 2.9 is cut to 2, and a
    // missing count shows as "-". Within one chunk, the text comes first, then the stop, then the
    // usage.
    expectMappings<GoogleLineMapper>({
        {"text, thought, empty text",
         {parts(R"([{"text":"안녕"},{"text":"음","thought":true},{"text":""},{"thought":true}])")},
         {"text(안녕)", "thinking(음)"}},
        {"call without args, then a normal finish",
         {parts(R"([{"functionCall":{"name":"todo.list"}}])"), parts("[]", "STOP")},
         {"start(call_0,todo.list)", "args(call_0,{})", "end(call_0)", "stop(toolUse)"}},
        {"the same function twice, in one chunk and in the next: each call its own id",
         {parts(R"([{"functionCall":{"name":"f","args":{"a":1}}},{"functionCall":{"name":"f","args":{"a":2}}}])"),
          parts(R"([{"functionCall":{"name":"f","args":{"a":3}}}])")},
         {"start(call_0,f)", "args(call_0,{\"a\":1})", "end(call_0)", "start(call_1,f)", "args(call_1,{\"a\":2})",
          "end(call_1)", "start(call_2,f)", "args(call_2,{\"a\":3})", "end(call_2)"}},
        {"finish reasons without a call",
         {parts("[]", "STOP"), parts("[]", "SAFETY"), parts("[]", "MAX_TOKENS"), parts("[]", "RECITATION"),
          parts("[]", "BLOCKLIST"), parts("[]", "PROHIBITED_CONTENT"), parts("[]", "OTHER")},
         {"stop(endTurn)", "stop(refusal)", "stop(maxTokens)", "stop(refusal)", "stop(refusal)", "stop(refusal)",
          "stop(endTurn)"}},
        {"usage only",
         {dataLine(R"({"usageMetadata":{"promptTokenCount":4,"candidatesTokenCount":2.9}})")},
         {"usage(4,2)"}},
        {"text then finish then usage in one chunk",
         {dataLine(
             R"({"candidates":[{"content":{"parts":[{"text":"끝"}]},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":1}})")},
         {"text(끝)", "stop(endTurn)", "usage(1,-)"}},
        {"skipped lines", {"data: [1]", "data:", "event: x", "data: {", dataLine(R"({"candidates":[]})")}, {}},
    });
    // Each line throws: a part not an object, a name not a string, args an array, finishReason a
    // number, candidates a string, usageMetadata an array.
    expectRejected<GoogleLineMapper>(
        {dataLine(R"({"candidates":[{"content":{"parts":[5]}}]})"),
         dataLine(R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":3}}]}}]})"),
         dataLine(R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"f","args":[1]}}]}}]})"),
         dataLine(R"({"candidates":[{"finishReason":7}]})"), dataLine(R"({"candidates":"x"})"),
         dataLine(R"({"usageMetadata":[]})")});
}

// Ollama's body has no token limit. Arguments go out as JSON objects, and calls and tool messages
// carry no ids, so results are matched by order only. A missing text becomes "" rather than null.
TEST_F(VendorTest, OllamaBodyAndHeaders)
{
    const VendorUnderTest v = ollama();
    (void)runTask(collectItems(v.provider->stream(everyBlockRequest("llama3.2"), v.creds)));
    ASSERT_EQ(v.fake->bodies.size(), 1);
    EXPECT_EQ(
        dumpJson(v.fake->bodies.front()).toStdString(),
        R"({"model":"llama3.2","stream":true,"messages":[)"
        R"({"role":"user","content":"할 일 보여줘"},)"
        R"({"role":"assistant","content":"볼게요","tool_calls":[{"function":{"name":"todo.list","arguments":{}}}]},)"
        R"({"role":"tool","content":"[{\"id\":\"t1\"}]"},)"
        R"({"role":"assistant","content":"","tool_calls":[{"function":{"name":"todo.create","arguments":{"title":"보고서"}}}]},)"
        R"({"role":"tool","content":"denied"},{"role":"tool","content":"ok"},)"
        R"({"role":"user","content":"blocks win"},{"role":"user","content":""}],)"
        R"("tools":[{"type":"function","function":{"name":"todo.list","description":"List to-dos","parameters":{"type":"object","properties":{}}}}]})");
    const FakeRequest sent = service.requestsTo("POST", v.path).front();
    // Ollama is sent no key header at all.
    EXPECT_TRUE(sent.header("authorization").isEmpty());
    // Ollama's stream is one bare JSON object per line, as the mapping test feeds it, so this
    // request must not ask for an event stream.
    EXPECT_TRUE(sent.header("accept").isEmpty() || sent.header("accept") != "text/event-stream");
    EXPECT_EQ(sent.header("content-type"), "application/json");
}

TEST(OllamaMappingTest, Lines)
{
    // Lines are trimmed before parsing, and a blank line gives nothing. A content of the wrong
    // kind is ignored here, not rejected. On done, usage comes before the stop. Any call seen
    // earlier turns the stop into toolUse, whatever done_reason says. A tool_calls entry without
    // "function" is skipped. Ids count across lines, and arguments of any kind pass on as dumped
    // JSON. A line with done false gives nothing.
    expectMappings<OllamaLineMapper>({
        {"spaces, padded object, empty content",
         {"   ", R"(  {"message":{"content":"안녕"}}  )", R"({"message":{"content":""}})",
          R"({"message":{"content":["not text"]}})"},
         {"text(안녕)"}},
        {"done with length and counts",
         {R"({"message":{"content":""},"done":true,"done_reason":"length","prompt_eval_count":7,"eval_count":2})"},
         {"usage(7,2)", "stop(maxTokens)"}},
        {"a call, then done whatever the reason",
         {R"({"message":{"tool_calls":[{"function":{"name":"todo.list"}},{"nofunction":1}]}})",
          R"({"done":true,"done_reason":"length"})"},
         {"start(call_0,todo.list)", "args(call_0,{})", "end(call_0)", "usage(-,-)", "stop(toolUse)"}},
        {"the same function twice: each call its own id",
         {R"({"message":{"tool_calls":[{"function":{"name":"f","arguments":{"a":1}}}]}})",
          R"({"message":{"tool_calls":[{"function":{"name":"f","arguments":{"a":2}}}]}})"},
         {"start(call_0,f)", "args(call_0,{\"a\":1})", "end(call_0)", "start(call_1,f)", "args(call_1,{\"a\":2})",
          "end(call_1)"}},
        {"arguments of any JSON kind",
         {R"({"message":{"tool_calls":[{"function":{"name":"f","arguments":{"a":[1]}}},{"function":{"name":"g","arguments":"x"}}]}})"},
         {"start(call_0,f)", "args(call_0,{\"a\":[1]})", "end(call_0)", "start(call_1,g)", "args(call_1,\"x\")",
          "end(call_1)"}},
        {"done without a reason", {R"({"done":true})"}, {"usage(-,-)", "stop(endTurn)"}},
        {"skipped", {"not json", "[1]", R"({"done":false})"}, {}},
    });
    // Each line throws: message a string, done_reason a number, done a string, tool_calls an
    // object, eval_count a string.
    expectRejected<OllamaLineMapper>({R"({"message":"x"})", R"({"done":true,"done_reason":5})", R"({"done":"yes"})",
                                      R"({"message":{"tool_calls":{}}})", R"({"done":true,"eval_count":"2"})"});
}

TEST(AnthropicMappingTest, Events)
{
    // Same form as dataLine; "event:" lines are fed alongside these and give nothing.
    const auto event = [](const char *json) { return QStringLiteral("data: ") + QString::fromUtf8(json); };
    // message_start gives only the input count, so output_tokens 1 there is dropped. A text block
    // start, block stop, ping and message_stop give nothing. A tool_use block without an id is
    // named tool_ plus its index. Deltas and stops at an index with no started call are dropped.
    // In a message_delta, usage comes before the stop. tool_use maps to toolUse, max_tokens to
    // maxTokens, refusal to refusal, and end_turn, stop_sequence or null to endTurn. An error
    // event uses its message, or the fixed "AI 오류" when there is none, and mapping goes on.
    // Unknown or missing types are skipped.
    expectMappings<AnthropicLineMapper>({
        {"start usage, text block, deltas",
         {"event: message_start",
          event(R"({"type":"message_start","message":{"usage":{"input_tokens":12,"output_tokens":1}}})"),
          event(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
          event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"안녕"}})"),
          event(R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"음"}})"),
          event(R"({"type":"content_block_stop","index":0})"), event(R"({"type":"ping"})"),
          event(R"({"type":"message_stop"})")},
         {"usage(12,-)", "text(안녕)", "thinking(음)"}},
        {"a call without id at index 2",
         {event(R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","name":"todo.list"}})"),
          event(
              R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"a\""}})"),
          event(R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":":1}"}})"),
          event(R"({"type":"content_block_stop","index":2})")},
         {"start(tool_2,todo.list)", "args(tool_2,{\"a\")", "args(tool_2,:1})", "end(tool_2)"}},
        {"pieces and stop at an index with no call",
         {event(R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{}"}})"),
          event(R"({"type":"content_block_stop","index":1})")},
         {}},
        {"usage then stop",
         {event(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":30}})"),
          event(R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})"),
          event(R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})"),
          event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"),
          event(R"({"type":"message_delta","delta":{"stop_reason":"stop_sequence"}})"),
          event(R"({"type":"message_delta","delta":{"stop_reason":null}})")},
         {"usage(-,30)", "stop(toolUse)", "stop(maxTokens)", "stop(refusal)", "stop(endTurn)", "stop(endTurn)"}},
        {"an error event, and reading goes on",
         {event(R"({"type":"error","error":{"type":"overloaded_error"}})"),
          event(R"({"type":"error","error":{"message":"Overloaded"}})"),
          event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"계속"}})")},
         {"error(AI 오류)", "error(Overloaded)", "text(계속)"}},
        {"skipped", {"data:", "data: [1]", "data: {", event(R"({"index":0})"), event(R"({"type":"unknown"})")}, {}},
    });
    // Each line throws: type a number, content_block a string, index a string, text a number,
    // stop_reason a number.
    expectRejected<AnthropicLineMapper>(
        {event(R"({"type":5})"), event(R"({"type":"content_block_start","content_block":"x"})"),
         event(R"({"type":"content_block_delta","index":"1","delta":{"type":"input_json_delta"}})"),
         event(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":3}})"),
         event(R"({"type":"message_delta","delta":{"stop_reason":1}})")});
}

TEST(AnthropicWireTest, Messages)
{
    // requestBody is static, so the Anthropic body is checked without any request being sent.
    ChatRequest r = everyBlockRequest("claude-haiku-4-5");
    // Key order is model, max_tokens, stream. A plain user text stays a string, but every
    // assistant turn and every block-built message becomes a block array. Both results of the tool
    // turn share one user message, with is_error set only on the failed one. Empty text blocks are
    // dropped, which leaves content as [].
    EXPECT_EQ(
        dumpJson(AnthropicProvider::requestBody(r)).toStdString(),
        R"({"model":"claude-haiku-4-5","max_tokens":2048,"stream":true,"messages":[)"
        R"({"role":"user","content":"할 일 보여줘"},)"
        R"({"role":"assistant","content":[{"type":"text","text":"볼게요"},{"type":"tool_use","id":"c1","name":"todo.list","input":{}}]},)"
        R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"c1","content":"[{\"id\":\"t1\"}]"}]},)"
        R"({"role":"assistant","content":[{"type":"tool_use","id":"c2","name":"todo.create","input":{"title":"보고서"}}]},)"
        R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"c2","content":"denied","is_error":true},{"type":"tool_result","tool_use_id":"c3","content":"ok"}]},)"
        R"({"role":"user","content":[{"type":"text","text":"blocks win"}]},{"role":"user","content":[]}],)"
        R"("tools":[{"name":"todo.list","description":"List to-dos","input_schema":{"type":"object","properties":{}}}]})");
    // An empty tools vector and an absent one both leave the "tools" key out.
    r.tools = std::vector<ToolSpec>{};
    EXPECT_FALSE(AnthropicProvider::requestBody(r).contains("tools"));
    r.tools.reset();
    EXPECT_FALSE(AnthropicProvider::requestBody(r).contains("tools"));
}

} // namespace

namespace {

TEST_F(VendorTest, AnthropicOverTheWire)
{
    // With no script queued, the fake sends its default reply, which the expected items below
    // describe.
    const VendorUnderTest v = anthropic();
    // The default streamed reply, and the request as the vendor sees it.
    EXPECT_EQ(describeAll(runTask(collectItems(v.provider->stream(everyBlockRequest("claude-opus-4-8"), v.creds)))),
              (QStringList{"usage(5,-)", "text(안녕하세요)", "usage(-,2)", "stop(endTurn)"}));
    ASSERT_EQ(v.fake->bodies.size(), 1);
    // The recorded body is compared as JSON with requestBody's output, so the stream sends exactly
    // what the static builder makes.
    EXPECT_EQ(v.fake->bodies.front(), AnthropicProvider::requestBody(everyBlockRequest("claude-opus-4-8")));
    const FakeRequest sent = service.requestsTo("POST", v.path).front();
    // Anthropic takes the key in x-api-key together with a fixed anthropic-version header, not a
    // bearer token.
    EXPECT_EQ(sent.header("x-api-key"), kFakeAnthropicKey.toUtf8());
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("accept"), "text/event-stream");

    // The vendor's own error event does not end the stream.
    v.fake->scripts.append(FakeStream::ofPieces(
        {sseData(Json{{"type", "error"}, {"error", Json{{"type", "overloaded_error"}, {"message", "Overloaded"}}}}),
         v.textLine("b"), v.endLine}));
    // The error event's message becomes an error item, and the text and stop after it still
    // arrive.
    EXPECT_EQ(describeAll(streamAll(v)), (QStringList{"error(Overloaded)", "text(b)", "stop(endTurn)"}));

    // The key probe: none for a good key, the vendor's refusals as texts, nothing sent without a key.
    auto &vendor = service.state<FakeAnthropicVendor>();
    // validate gives std::nullopt when the key works, or else the text to show the user.
    const auto probe = [&](const QString &key) { return runTask(v.provider->validate({key, v.creds.baseUrl})); };
    EXPECT_EQ(probe(kFakeAnthropicKey), std::nullopt);
    // The probe is a minimal call: a fixed small model, max_tokens 1 and one "hi" message, with no
    // stream flag.
    EXPECT_EQ(dumpJson(vendor.bodies.last()),
              R"({"model":"claude-haiku-4-5","max_tokens":1,"messages":[{"role":"user","content":"hi"}]})");
    // The probe does not ask for an event stream, unlike the streamed chat above.
    EXPECT_NE(service.requestsTo("POST", v.path).last().header("accept"), "text/event-stream");
    // Each of these fake keys makes the fake refuse with the status in its name, and each status
    // maps to its own message.
    EXPECT_EQ(probe(kFakeAnthropicKey401), QStringLiteral("키가 올바르지 않아요."));
    EXPECT_EQ(probe(kFakeAnthropicKey403), QStringLiteral("이 키에 권한이 없어요."));
    EXPECT_EQ(probe(kFakeAnthropicKey429), QStringLiteral("잠시 후 다시 시도해 주세요 (요청 한도)."));
    // The request count is taken before the empty-key probe, to prove that probe sends nothing.
    const qsizetype sent0 = service.requests().size();
    EXPECT_EQ(probe(QString()), QStringLiteral("키가 비어 있어요."));
    // An empty key is refused before any request is made.
    EXPECT_EQ(service.requests().size(), sent0);
}

} // namespace
