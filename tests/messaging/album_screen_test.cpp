// The albums screens against the fake service, with photos sealed by the media
// crypto service and uploaded there: creating albums, adding from the picker with
// its sort order and decrypted tiles, locked cells, removing, and what is offered.
#include "crypto/bridge/native_api.h"
#include "messaging/albums_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/album_screen.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "fake_albums.h"
#include "fake_conversations.h"
#include "screen_harness.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

QByteArray jpeg(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Fixture that seeds the fake service with a group conversation of me and "bob". It seals and
// uploads four media into `media`, in this order: a red photo, a blue photo, a voice note and a
// view-once photo. A fifth upload is kept apart in `unloaded`, so the screens hold no key for it.
class AlbumScreenTest : public ScreenHarness {
protected:
    void SetUp() override
    {
        ScreenHarness::SetUp();
        addAccountWithToken(service, QStringLiteral("bob"));
        conversationId =
            service.state<FakeConversations>().addGroup({me.accountId, QStringLiteral("bob")}).conversationId;
        auto crypto = mediaCryptoServiceProvider(*container);
        // The order matters: media[0] is the red photo, which later tests send, check by id and
        // expect to see as a red cell.
        for (QColor color : {QColor(Qt::red), QColor(Qt::blue)}) {
            const MediaRef ref = runTask(crypto->encryptAndUpload(jpeg(400, 300, color), QStringLiteral("image/jpeg")));
            media.append({ref.mediaId, ref});
        }
        const MediaRef voice =
            runTask(crypto->encryptAndUpload(QByteArray("ogg"), QStringLiteral("audio/ogg"), qint64(1200)));
        // The fourth argument `true` makes this the view-once photo, which the picker must never
        // offer.
        const MediaRef once = runTask(
            crypto->encryptAndUpload(jpeg(40, 40, Qt::green), QStringLiteral("image/jpeg"), std::nullopt, true));
        media.append({voice.mediaId, voice});
        media.append({once.mediaId, once});
        // Sent in the conversation, but its message was not loaded: no key here.
        unloaded = runTask(crypto->encryptAndUpload(jpeg(40, 40, Qt::yellow), QStringLiteral("image/jpeg")));
    }

    // Waits only until the body leaves "loading". The EXPECT does not stop the test, so the screen
    // is returned even if the wait timed out.
    AlbumScreen *openAlbums()
    {
        auto *screen = host(new AlbumScreen(*container, *nav, conversationId, media));
        EXPECT_TRUE(runUntil([&] { return screen->bodyState() != QLatin1String("loading"); }));
        return screen;
    }
    // `openDetail(row)` returns the navigator key of the pushed page, and 0 means nothing was
    // pushed. `makePushedPage` builds that page so it can be hosted and awaited like the list
    // screen.
    AlbumDetailScreen *openDetail(AlbumScreen *albums, int row)
    {
        const quint64 key = albums->openDetail(row);
        EXPECT_NE(key, 0u);
        auto *detail = qobject_cast<AlbumDetailScreen *>(nav->makePushedPage(key));
        EXPECT_NE(detail, nullptr);
        host(detail);
        EXPECT_TRUE(runUntil([&] { return detail->bodyState() != QLatin1String("loading"); }));
        return detail;
    }
    AlbumsApiService &api() { return *albumsApiServiceProvider(*container); }
    // The fake's server-side state, used to check what actually reached the service rather than
    // what the screen shows.
    FakeAlbums &albums() { return service.state<FakeAlbums>(); }
    // Holds the primary button on the cell for the platform's press-and-hold time.
    void longPress(AlbumGridView *grid, int row)
    {
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        // The spy is created before the press so a longPressed emitted during the press is not
        // missed.
        QSignalSpy held(grid, &AlbumGridView::longPressed);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
        // Wait for the hold itself, not for a fixed time: a loaded machine may run
        // the hold timer late, after a fixed wait had already released the button.
        held.wait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 5000);
        // The release comes after either the signal or the timeout. A cell that never emits, such
        // as a locked one, is still pressed for the full interval.
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    }

    QString conversationId;
    AlbumMediaMap media;
    // Uploaded, but never added to `media`, so the screens have no key for it and its cell shows
    // as locked.
    MediaRef unloaded;
};

} // namespace

TEST(AlbumText, ShortDateTitleAndCandidates)
{
    // Each date keeps the calendar day as written rather than converting to another zone. The
    // +09:00 case stays 03.05 and the -05:00 case stays 12.31. Text that is no date, like
    // "yesterday", passes through unchanged.
    const QList<QPair<QString, QString>> dates{
        {QStringLiteral("2024-03-05T23:30:00Z"), QStringLiteral("2024.03.05")},
        {QStringLiteral("2024-03-05T23:30:00.123456+09:00"), QStringLiteral("2024.03.05")},
        {QStringLiteral("2024-12-31T01:00:00-05:00"), QStringLiteral("2024.12.31")},
        {QStringLiteral("2024-03-05T08:00:00"), QStringLiteral("2024.03.05")},
        {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
    };
    for (const auto &[in, out] : dates)
        EXPECT_EQ(albumShortDate(in), out) << in.toStdString();
    // A missing title and an empty title both fall back to the same fixed placeholder text.
    EXPECT_EQ(albumDisplayTitle(std::nullopt), QStringLiteral("제목 없음"));
    EXPECT_EQ(albumDisplayTitle(QString()), QStringLiteral("제목 없음"));
    EXPECT_EQ(albumDisplayTitle(QStringLiteral("가족")), QStringLiteral("가족"));

    auto ref = [](const char *id, const char *mime, bool once = false) {
        MediaRef r;
        r.mediaId = QLatin1String(id);
        r.mime = QLatin1String(mime);
        r.viewOnce = once;
        return QPair<QString, MediaRef>(r.mediaId, r);
    };
    // Of these five, only "a" and "d" are images that are not view-once. "b" is audio, "e" is
    // video and "c" is view-once.
    const AlbumMediaMap map{ref("a", "image/png"), ref("b", "audio/aac"), ref("c", "image/jpeg", true),
                            ref("d", "image/jpeg"), ref("e", "video/mp4")};
    auto ids = [](const AlbumMediaMap &m) {
        QStringList out;
        for (const auto &p : m)
            out << p.first;
        return out;
    };
    // With no detail loaded every eligible image is offered, in map order. Then "a" drops out once
    // an item holds it, and nothing is left when both are held.
    EXPECT_EQ(ids(albumCandidates(map, std::nullopt)), (QStringList{"a", "d"}));
    EXPECT_EQ(ids(albumCandidates(map, AlbumDetailOut{{{"i1", "a"}}})), (QStringList{"d"}));
    EXPECT_TRUE(albumCandidates(map, AlbumDetailOut{{{"i1", "a"}, {"i2", "d"}}}).isEmpty());
}

TEST(AlbumText, CellDecodeIsCellSizedAndRefusesGarbage)
{
    const auto decodeCellImage = [](const QByteArray &bytes, int cell) {
        return decodePicture(bytes, albumCellRequest(cell), PictureLimits{}).image;
    };
    // A 1600×900 source decodes to exactly 120×120, so the cell request yields a square cell image
    // whatever the source's aspect.
    const QImage image = decodeCellImage(jpeg(1600, 900, Qt::red), 120);
    EXPECT_EQ(image.size(), QSize(120, 120));
    // Bytes that are not an image, and empty bytes, both give a null image instead of throwing.
    EXPECT_TRUE(decodeCellImage(QByteArray("not an image"), 120).isNull());
    EXPECT_TRUE(decodeCellImage(QByteArray(), 120).isNull());
}

TEST_F(AlbumScreenTest, ACellOpensAndDecodesItsCiphertextOrFailsAsTheOpenDoes)
{
    MediaContentService content(mediaCryptoServiceProvider(*container));
    const auto openCellImage = [&content](QByteArray key, QByteArray nonce, QByteArray ciphertext, int cell) {
        // The coroutine lambda captures nothing and takes its arguments by value. The copies then
        // live in the coroutine frame, and none of them refers back to a lambda object that is
        // gone once the call returns.
        return [](MediaContentService &c, QByteArray k, QByteArray n, QByteArray ct, int px) -> QCoro::Task<QImage> {
            const MediaPicture picture =
                co_await c.openPicture(std::move(k), std::move(n), std::move(ct), albumCellRequest(px));
            co_return QImage(picture.image);
        }(content, std::move(key), std::move(nonce), std::move(ciphertext), cell);
    };
    // A 32-byte key and a 12-byte nonce: the sizes `aeadSeal` is given here for both sealing and
    // opening.
    const QByteArray key(32, '\x11'), nonce(12, '\x22');
    const QByteArray sealed = runTask(aeadSeal(key, nonce, jpeg(1600, 900, Qt::red)));
    EXPECT_EQ(runTask(openCellImage(key, nonce, sealed, 120)).size(), QSize(120, 120));
    // Bytes that open but are no picture: a null image (the broken-image cell).
    EXPECT_TRUE(runTask(openCellImage(key, nonce, runTask(aeadSeal(key, nonce, "not a jpeg")), 120)).isNull());
    QByteArray otherKey = key;
    // Changing a single key byte is enough for opening to throw verifyFailed. FAIL is reached only
    // if no exception escapes `runTask`.
    otherKey[0] = '\x12';
    try {
        runTask(openCellImage(otherKey, nonce, sealed, 120));
        FAIL() << "a ciphertext under another key must not open";
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.value(), VeltoCryptoError::verifyFailed);
    }
}

TEST_F(AlbumScreenTest, CreatingAlbumsRoundTripsTitles)
{
    AlbumScreen *screen = openAlbums();
    EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
    // Returns the sheet content so the failure case can check the create button's busy state after
    // the request fails.
    auto create = [&](const QString &title) {
        screen->newAlbumButton()->click();
        auto *content = sheet() ? qobject_cast<CreateAlbumSheet *>(sheet()->content()) : nullptr;
        EXPECT_NE(content, nullptr);
        content->titleInput()->setText(title);
        content->createButton()->click();
        return content;
    };
    create(QString::fromUtf8("제주 여행 🍊"));
    // Waiting on both conditions ensures the sheet closed because the album was created, not
    // merely dismissed.
    ASSERT_TRUE(runUntil([&] { return sheet() == nullptr && screen->model()->rowCount() == 1; }));
    EXPECT_EQ(screen->model()->index(0).data().toString(), QString::fromUtf8("제주 여행 🍊"));
    // The service stores the encoded title, not the plain text the list shows.
    EXPECT_EQ(albums().albums.back().title, encodeAlbumTitle(QString::fromUtf8("제주 여행 🍊")));
    // The UserRole subtitle starts with the item count, 0 for a new album.
    EXPECT_TRUE(screen->model()->index(0).data(Qt::UserRole).toString().startsWith(QStringLiteral("0장 · ")));

    // A whitespace-only title is stored as no title at all and listed under the placeholder.
    create(QStringLiteral("   "));
    ASSERT_TRUE(runUntil([&] { return sheet() == nullptr && screen->model()->rowCount() == 2; }));
    EXPECT_EQ(albums().albums.back().title, std::nullopt);
    EXPECT_EQ(screen->model()->index(1).data().toString(), QStringLiteral("제목 없음"));

    // Only the next create POST fails. The sheet stays open with its button no longer busy, so the
    // user can retry.
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/albums"), 500);
    CreateAlbumSheet *content = create(QStringLiteral("x"));
    ASSERT_TRUE(runUntil([&] { return toastText().startsWith(QStringLiteral("앨범 생성 실패: ")); }));
    EXPECT_FALSE(content->createButton()->isBusy());
    EXPECT_NE(sheet(), nullptr);
    sheet()->dismiss();

    // A list that fails shows the error state; its retry loads it again.
    service.failNext("GET", QStringLiteral("/v1/conversations/:id/albums"), 500);
    // The refresh issues the failing GET, and the body switches to "error".
    screen->pullToRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QLatin1String("error"); }));
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QLatin1String("list"); }));
}

TEST_F(AlbumScreenTest, AddingFromThePickerShowsDecryptedTilesAndRemovingAsks)
{
    // Created through the API before the screen opens, so it is row 0 when the list loads.
    const AlbumOut album = runTask(api().createAlbum(conversationId, QStringLiteral("여름")));
    AlbumScreen *screen = openAlbums();
    AlbumDetailScreen *detail = openDetail(screen, 0);
    EXPECT_EQ(detail->appBar()->titleLabel()->text(), QStringLiteral("여름"));
    ASSERT_EQ(detail->bodyState(), QStringLiteral("empty"));
    EXPECT_EQ(detail->appBar()->subtitleLabel()->text(), QStringLiteral("0장"));

    // Opens the add sheet from the keyboard (Space on the focused button), then the conversation
    // picker. It checks the sheet's 0.6 extent, the number of offered photos and the first cell's
    // accessible text.
    auto pickFirst = [&](int expectedCandidates) {
        detail->addButton()->setFocus();
        QTest::keyClick(detail->addButton(), Qt::Key_Space);
        EXPECT_NE(sheet(), nullptr);
        auto *pick = sheet()->findChild<QPushButton *>(QStringLiteral("pickFromConversation"));
        EXPECT_NE(pick, nullptr);
        pick->click();
        EXPECT_TRUE(runUntil([&] { return sheet() && qobject_cast<ConversationPickerSheet *>(sheet()->content()); }));
        auto *picker = qobject_cast<ConversationPickerSheet *>(sheet()->content());
        EXPECT_DOUBLE_EQ(sheet()->extent(), 0.6);
        EXPECT_EQ(picker->grid()->model()->rowCount(), expectedCandidates);
        EXPECT_EQ(picker->grid()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("이 사진 담기"));
        return picker;
    };
    // Only the two photos are offered: neither the voice note nor the view-once photo.
    ConversationPickerSheet *picker = pickFirst(2);
    // The first add fails. The toast appears, the picker is no longer busy and it stays open for a
    // retry.
    service.failNext("POST", QStringLiteral("/v1/albums/:album/items"), 500);
    picker->add(0);
    ASSERT_TRUE(runUntil([&] { return toastText() == QStringLiteral("담지 못했어요. 다시 시도해 주세요."); }));
    EXPECT_FALSE(picker->isBusy());
    picker->grid()->setCurrentIndex(picker->grid()->model()->index(0, 0));
    // Return on the current cell adds it, the same as `add(0)`.
    QTest::keyClick(picker->grid(), Qt::Key_Return); // the current cell: the first one
    ASSERT_TRUE(runUntil([&] { return sheet() == nullptr && detail->bodyState() == QLatin1String("grid"); }));
    const QJsonDocument sent = QJsonDocument::fromJson(
        service.requestsTo("POST", QStringLiteral("/v1/albums/") + album.albumId + "/items").last().body);
    EXPECT_EQ(sent.object().value("media_id").toString(), media[0].first);
    // The default of -1 makes a missing sort_order fail the check. The first item goes in at 0.
    EXPECT_EQ(sent.object().value("sort_order").toInt(-1), 0);

    // Only the blue photo is left to offer. It is added at sort order 1, the album's item count
    // before the add.
    picker = pickFirst(1);
    picker->add(0);
    ASSERT_TRUE(runUntil([&] { return sheet() == nullptr && detail->grid()->model()->rowCount() == 2; }));
    EXPECT_EQ(albums().byId(album.albumId)->items.last().sortOrder, 1);
    EXPECT_EQ(detail->appBar()->subtitleLabel()->text(), QStringLiteral("2장"));

    // Every loaded image is in the album now: nothing to offer.
    detail->openAddSheet();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_NE(sheet()->findChild<QLabel *>(QStringLiteral("noCandidates")), nullptr);
    sheet()->dismiss();

    // An item whose message was not loaded: locked, and a long press does nothing.
    runTask(api().addItem(album.albumId, unloaded.mediaId, 2));
    albumDetailProvider(*container, album.albumId).reload();
    AlbumGridView *grid = detail->grid();
    ASSERT_TRUE(runUntil([&] { return grid->model()->rowCount() == 3; }));
    using P = AlbumCellModel::Picture;
    auto picture = [&](int row) { return P(grid->model()->index(row, 0).data(AlbumCellModel::PictureRole).toInt()); };
    // Both sealed photos must finish decrypting before their images and text are checked.
    ASSERT_TRUE(runUntil([&] { return picture(0) == P::Ready && picture(1) == P::Ready; }));
    // The decoded image is cell-sized, not the 400×300 upload.
    EXPECT_EQ(grid->cells()->cell(0).image.width(), grid->cells()->cellSize());
    EXPECT_EQ(picture(2), P::Locked);
    EXPECT_EQ(grid->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("키 없음"));
    EXPECT_EQ(grid->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("앨범 사진, 길게 눌러 빼기"));
    // The decrypted picture is the photo that was sealed (red), scaled to the cell.
    const QColor centre =
        grid->cells()->cell(0).image.pixelColor(grid->cells()->cellSize() / 2, grid->cells()->cellSize() / 2);
    // A red pixel well above 200 and a blue one well below 60 show that row 0 is the red photo,
    // decrypted correctly.
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.blue(), 60);
    // A locked cell has no remove action, so after a short wait no dialog has opened.
    longPress(grid, 2);
    QTest::qWait(50);
    EXPECT_EQ(dialog(), nullptr);

    // Removing asks first: "취소" and dismissing send nothing.
    const QString itemsPath = QStringLiteral("/v1/albums/:album/items/:item");
    // Clearing the requests first means the DELETE count below covers only the cancelled and
    // rejected prompts.
    service.clearRequests();
    longPress(grid, 0);
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("이 사진을 앨범에서 뺄까요?"));
    dialog()->cancelButton()->click();
    QTest::qWait(50);
    QCoreApplication::processEvents();
    ASSERT_TRUE(runUntil([&] { return dialog() == nullptr; }));
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Delete on the current cell opens the same confirmation as a long press.
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    dialog()->reject();
    ASSERT_TRUE(runUntil([&] { return dialog() == nullptr; }));
    EXPECT_EQ(service.countTo("DELETE", itemsPath), 0);

    // With the DELETE failing, a toast appears and all three rows remain.
    service.failNext("DELETE", itemsPath, 500);
    longPress(grid, 0);
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    dialog()->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == QStringLiteral("빼지 못했어요. 다시 시도해 주세요."); }));
    EXPECT_EQ(grid->model()->rowCount(), 3);

    longPress(grid, 0);
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    dialog()->actionButton()->click();
    // The successful removal drops the row on screen, and the fake confirms it was removed
    // server-side.
    ASSERT_TRUE(runUntil([&] { return grid->model()->rowCount() == 2; }));
    EXPECT_EQ(albums().byId(album.albumId)->items.size(), 2);
}

TEST_F(AlbumScreenTest, ADetailThatFailedOffersEveryImageAtSortOrderZero)
{
    // Titleless album that already holds the red photo at sort order 0.
    const AlbumOut album = runTask(api().createAlbum(conversationId));
    runTask(api().addItem(album.albumId, media[0].first, 0));
    AlbumScreen *screen = openAlbums();
    service.failNext("GET", QStringLiteral("/v1/albums/:album"), 500);
    AlbumDetailScreen *detail = openDetail(screen, 0);
    // The title still shows the placeholder, since the failed detail load does not affect it.
    EXPECT_EQ(detail->appBar()->titleLabel()->text(), QStringLiteral("제목 없음"));
    ASSERT_EQ(detail->bodyState(), QStringLiteral("error"));
    detail->openAddSheet();
    sheet()->findChild<QPushButton *>(QStringLiteral("pickFromConversation"))->click();
    ASSERT_TRUE(runUntil([&] { return sheet() && qobject_cast<ConversationPickerSheet *>(sheet()->content()); }));
    auto *picker = qobject_cast<ConversationPickerSheet *>(sheet()->content());
    // With the detail unknown, both photos are offered, including the red one already in the
    // album.
    EXPECT_EQ(picker->grid()->model()->rowCount(), 2);
    picker->add(1);
    ASSERT_TRUE(runUntil([&] { return sheet() == nullptr; }));
    // The blue photo goes in at sort order 0 because the failed detail gives no item count. The
    // detail then reloads into its grid.
    EXPECT_EQ(albums().byId(album.albumId)->items.last().sortOrder, 0);
    ASSERT_TRUE(runUntil([&] { return detail->bodyState() == QLatin1String("grid"); }));
}
