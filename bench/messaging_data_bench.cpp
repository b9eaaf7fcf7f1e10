// The messaging data core's hot paths against their aims:
//   a page of 50 messages (1 KiB ciphertexts) and a list of 50 conversations: < 1 ms each
//   mergeBySeq of 10,000 shown + 50 incoming items:                         < 5 ms
//   getAll over 10,000 sealed previews in the local database:               < 50 ms
//   appendSent to a conversation holding 200 records:                       < 2 ms
//   reading a 512 KiB page into a link preview:                             < 30 ms
//   reading a page whose one element carries 5,000 / 20,000 / 80,000 attributes: < 30 ms
#include "bench_support.h"
#include "foundation/codec.h"
#include "foundation/credential_store.h"
#include "foundation/local_database.h"
#include "messaging/conversation_records.h"
#include "messaging/last_message_cache.h"
#include "messaging/link_page_reader.h"
#include "messaging/local_message_store.h"
#include "messaging/merge_by_seq.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velto;
using velto::bench::await;
using velto::bench::awaitVoid;

namespace {

// Builds synthetic inputs for the messaging data core and times one hot call per benchmark:
// decoding JSON pages of message envelopes and conversation items, merging a long shown list with
// incoming items by seq, reading every preview from a local database, appending a sent record, and
// reading HTML pages into link previews. All inputs are built before the timing loop, so only the
// call inside the loop is measured. Database benchmarks each open their own temporary directory
// and in-memory credential store and block on the store's async calls with await and awaitVoid.
// Benchmarks that can check their output call SkipWithError when the expected result is missing
// instead of reporting a time.
QByteArray messagePage()
{
    // A fixed seed makes every run decode the same ciphertext bytes.
    QRandomGenerator rng(7);
    Json page = Json::array();
    for (int i = 0; i < 50; ++i) {
        // Leaving the bytes uninitialized is fine because the loop below overwrites each one.
        QByteArray ciphertext(1024, Qt::Uninitialized);
        for (char &c : ciphertext)
            c = char(rng.bounded(256));
        Json m = Json::object();
        // The zero-padded and the plain index together keep ids distinct: i = 3 gives
        // "...-0003-...0b3" and i = 12 gives "...-0012-...0b12".
        m["message_id"] =
            ss(QStringLiteral("8d1f3c2a-%1-4c1e-9b7a-5e2d8f1c0b%2").arg(i, 4, 10, QLatin1Char('0')).arg(i));
        // Seqs run downward from 10000 to 9951 across the page.
        m["seq"] = 10000 - i;
        m["msg_type"] = "text";
        m["created_at"] = "2026-01-01T09:30:00.123456Z";
        m["ciphertext"] = ss(base64UrlNoPad(ciphertext));
        m["ciphertext_type"] = 1;
        m["reactions"] = Json::array({Json{{"emoji", "👍"}, {"count", 2}, {"mine", true}}});
        m["is_deleted"] = false;
        // i = 0, 7, ..., 49 marks 8 of the 50 messages as edited.
        m["is_edited"] = i % 7 == 0;
        page.push_back(m);
    }
    return dumpJson(page);
}

QByteArray conversationList()
{
    Json list = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json c = Json::object();
        c["conversation_id"] =
            ss(QStringLiteral("3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a%1").arg(i, 2, 10, QLatin1Char('0')));
        // Every fifth entry (i = 0, 5, ..., 45) is a group, 10 in all; 17 entries (i = 0, 3, ...,
        // 48) also get a pinned_seq below.
        c["type"] = i % 5 == 0 ? "group" : "direct";
        c["last_message_seq"] = 4711 + i;
        c["last_activity_at"] = "2026-01-01T09:30:00.123456Z";
        c["member_count"] = 2;
        c["is_archived"] = false;
        if (i % 3 == 0)
            c["pinned_seq"] = 12;
        list.push_back(c);
    }
    return dumpJson(list);
}

void BM_DecodeMessagePage(benchmark::State &state)
{
    const QByteArray body = messagePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageEnvelopeItem::listFromBody(body));
    // Reporting bytes processed lets the output show decoding throughput.
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_DecodeMessagePage)->Unit(benchmark::kMicrosecond);

void BM_DecodeConversationList(benchmark::State &state)
{
    const QByteArray body = conversationList();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConversationListItem::listFromBody(body));
}
BENCHMARK(BM_DecodeConversationList)->Unit(benchmark::kMicrosecond);

// The conversation screen's message record in size and shape.
struct ShownMessage {
    qint64 seq = 0;
    bool isDeleted = false;
    QString messageId;
    QString text;
    QString createdAt;
};

void BM_MergeBySeq(benchmark::State &state)
{
    QList<ShownMessage> shown;
    // The shown list holds seqs 1 to 10000 in ascending order.
    for (qint64 s = 1; s <= 10000; ++s)
        shown.append({s, false, QStringLiteral("m-%1").arg(s), QStringLiteral("message text %1").arg(s),
                      QStringLiteral("2026-01-01T09:30:00Z")});
    QList<ShownMessage> incoming;
    // Seqs 9980 to 10029: the first 21 (up to 10000) overlap the shown list and 29 are new; five
    // of them (9980, 9990, 10000, 10010, 10020) are flagged deleted.
    for (qint64 s = 9980; s < 10030; ++s)
        incoming.append({s, s % 10 == 0, QStringLiteral("m-%1").arg(s), QStringLiteral("pulled"), QString()});
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeBySeq(shown, incoming));
}
BENCHMARK(BM_MergeBySeq)->Unit(benchmark::kMillisecond);

LocalDatabaseOptions databaseOptions(const QTemporaryDir &dir)
{
    // The database file lives in the temporary directory, which is removed when the directory
    // object is destroyed.
    return LocalDatabaseOptions{
        dir.filePath(QStringLiteral("bench.sqlite3")),
        {QStringLiteral("velto.sent."), QStringLiteral("velto.lastmsg."), QStringLiteral("velto.draft.")},
        QStringLiteral("velto.localdb.key.v1")};
}

void BM_GetAllSealedPreviews(benchmark::State &state)
{
    QTemporaryDir dir;
    // A fresh directory and credential store keep this benchmark's data apart from the others.
    auto db = std::make_shared<LocalDatabase>(databaseOptions(dir), std::make_shared<InMemoryCredentialStore>());
    LastMessageCache cache(db);
    for (int i = 0; i < 10000; ++i)
        awaitVoid(cache.set(QStringLiteral("3f2b9c1e-7a44-4e0b-9a51-%1").arg(i, 12, 10, QLatin1Char('0')),
                            LastMessage{QStringLiteral("오늘 저녁에 시간 괜찮아? 7시에 역 앞에서 보자 %1").arg(i),
                                        QStringLiteral("2026-01-01T09:30:00.123"), i % 2 == 0}));
    for (auto _ : state) {
        const QHash<QString, LastMessage> all = await(cache.getAll());
        // A short result fails the benchmark instead of timing a partial read.
        if (all.size() != 10000)
            state.SkipWithError("previews missing");
    }
}
BENCHMARK(BM_GetAllSealedPreviews)->Unit(benchmark::kMillisecond);

void BM_AppendSentAt200(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = std::make_shared<LocalDatabase>(databaseOptions(dir), std::make_shared<InMemoryCredentialStore>());
    LocalMessageStore store(db);
    const QString conv = QStringLiteral("3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a90");
    const QString body = QStringLiteral("이번 주말에 같이 전시 보러 갈래? 표는 내가 예매해 둘게. 몇 시가 좋아?");
    qint64 seq = 1;
    // The 200 appends before the loop bring the conversation to 200 records, so every timed append
    // lands on a full conversation.
    for (; seq <= 200; ++seq)
        awaitVoid(store.appendSent(conv, QStringLiteral("2026-01-01T09:30:00.123"), seq, body));
    for (auto _ : state)
        awaitVoid(store.appendSent(conv, QStringLiteral("2026-01-01T09:30:00.123"), seq++, body));
    // However many timed appends ran, the store must still hold exactly 200 sent records for the
    // conversation.
    if (await(store.getSent(conv)).size() != 200)
        state.SkipWithError("cap not kept");
}
BENCHMARK(BM_AppendSentAt200)->Unit(benchmark::kMicrosecond);

// A page as news sites send them: a head full of meta tags and scripts, then a long
// body of nested markup, 512 KiB in all.
QByteArray bigPage(bool imageAtTheEnd = false)
{
    QByteArray page = "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                      "<title>기사 제목 - 뉴스</title>";
    for (int i = 0; i < 40; ++i)
        page += "<meta name=\"twitter:data" + QByteArray::number(i) + "\" content=\"value " + QByteArray::number(i) +
                "\"><link rel=\"preload\" href=\"/static/" + QByteArray::number(i) + ".js\">";
    // Without imageAtTheEnd the og:image tag sits in the head; with it, the tag comes after all
    // the body rows.
    if (!imageAtTheEnd)
        page += "<meta property=\"og:image\" content=\"/images/cover.jpg\">";
    page += "<meta property=\"og:title\" content=\"오늘의 주요 뉴스 &amp; 해설\">"
            "<meta property=\"og:description\" content=\"요약 &quot;인용&quot; 그리고 설명\">"
            "<script>window.__DATA__ = {\"a\": [1,2,3], \"b\": \"<div>\"};</script></head><body>";
    int n = 0;
    // Rows are added until the page reaches 512 KiB, so it ends slightly over that size.
    while (page.size() < 512 * 1024)
        page += "<div class=\"row\"><article><h2><a href=\"/n/" + QByteArray::number(n++) +
                "\">제목 하나</a></h2><p>본문 단락입니다. <b>강조</b>와 <i>기울임</i>, &nbsp;그리고 링크 "
                "<a href=\"#\">여기</a>.</p><ul><li>하나<li>둘<li>셋</ul></article></div>\n";
    if (imageAtTheEnd)
        page += "<meta property=\"og:image\" content=\"/images/cover.jpg\">";
    return page + "</body></html>";
}

// Arg 0: the head declares everything; arg 1: the image is declared at the very end,
// so the whole page is scanned.
void BM_ReadPage512K(benchmark::State &state)
{
    // Arg 1 builds the page with the image declared at the end.
    const QByteArray page = bigPage(state.range(0) == 1);
    const QUrl url(QStringLiteral("https://news.example/articles/1"));
    for (auto _ : state) {
        const auto preview = readLinkPreviewPage(page, "text/html; charset=utf-8", url);
        // A null preview or one without content fails the benchmark.
        if (!preview || !preview->hasContent())
            state.SkipWithError("no preview");
    }
    state.SetBytesProcessed(qint64(state.iterations()) * page.size());
}
BENCHMARK(BM_ReadPage512K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A hostile page: one element with n attributes, in the head and then in the body.
void BM_ReadPageManyAttributes(benchmark::State &state)
{
    // The lambda runs at once; with n = 3 it yields "<div a0 a1 a2>".
    const auto crowd = [&] {
        QByteArray tag = "<div";
        for (int i = 0; i < state.range(0); ++i)
            tag += " a" + QByteArray::number(i);
        return tag + ">";
    }();
    // The crowded element appears in both head and body, and the og:image tag follows the second
    // one, so the reader must get through both before it finds the image.
    const QByteArray page = "<html><head><title>t</title><meta property=\"og:description\" content=\"d\">" + crowd +
                            "</head><body>" + crowd + "<meta property=\"og:image\" content=\"/i.png\"></body></html>";
    const QUrl url(QStringLiteral("https://news.example/articles/2"));
    for (auto _ : state) {
        const auto preview = readLinkPreviewPage(page, "text/html; charset=utf-8", url);
        if (!preview || !preview->hasContent())
            state.SkipWithError("no preview");
    }
    state.SetBytesProcessed(qint64(state.iterations()) * page.size());
}
BENCHMARK(BM_ReadPageManyAttributes)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
