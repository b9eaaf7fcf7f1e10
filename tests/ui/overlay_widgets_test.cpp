// The toast, the modal bottom sheet and the QR code on the offscreen platform.
#include "qr_decode.h"
#include "run_task.h"
#include "foundation/errors.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Opens a sheet and keeps its answer where the test looks (a coroutine of its own,
// not a capturing lambda: the frame must not outlive what it refers to).
QCoro::Task<> askInto(QWidget *anchor, QWidget *content, std::shared_ptr<std::optional<QVariant>> out)
{
    // Suspends until the sheet ends. The answer goes through the shared pointer because the test
    // holds the other owner and reads it after the coroutine is done. The optional stays empty
    // until then, and that empty state is what the tests poll with runUntil.
    const QVariant answer = co_await VeltoBottomSheet::ask(anchor, content);
    *out = answer;
}

// Opens a sheet and, once it ended, says whether its opener was still there.
QCoro::Task<> askAndLookBack(QWidget *anchor, QWidget *content, std::shared_ptr<std::optional<bool>> openerThere)
{
    // Taken before the suspension. After the await it reads null if the anchor was destroyed while
    // the sheet was open, whereas the raw anchor pointer would then point at a deleted widget.
    const QPointer<QWidget> opener(anchor);
    co_await VeltoBottomSheet::ask(anchor, content);
    *openerThere = !opener.isNull();
}

// Each test gets a Korean locale, its own theme controller, and a shown, active 480×640 window
// whose one child is a focusable button. Tests anchor toasts and sheets on that button and check
// that its focus and enabled state come back.
class OverlayWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLocalizations::install(QStringLiteral("ko"));
        theme = std::make_unique<ThemeController>();
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        auto *layout = new QVBoxLayout(window.get());
        behind = new QPushButton(QStringLiteral("behind"), window.get());
        behind->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(behind);
        window->show();
        window->activateWindow();
        // A fatal failure here makes gtest skip the test body, so no focus check runs against a
        // window that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Focus is set only after activation, so later checks can see whether a toast leaves it
        // here and whether a closing sheet returns it here.
        behind->setFocus();
    }
    void TearDown() override
    {
        // The window is destroyed before the theme controller. The application style sheet is then
        // emptied, so the next test starts without this one's rules.
        window.reset();
        theme.reset();
        qApp->setStyleSheet(QString());
    }

    // Sheet content with one "yes" button that closes it with true.
    static QWidget *yesContent()
    {
        // Returned without a parent. At click time the handler walks up the parents to find its
        // sheet, because the sheet that will wrap this content does not exist when the connection
        // is made.
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        auto *yes = new QPushButton(QStringLiteral("yes"), content);
        yes->setObjectName(QStringLiteral("yes"));
        v->addWidget(yes);
        QObject::connect(yes, &QPushButton::clicked, content, [content] {
            // Climbs from the content through each parent widget. If no VeltoBottomSheet is found,
            // the click does nothing.
            for (QWidget *p = content; p; p = p->parentWidget())
                if (auto *sheet = qobject_cast<VeltoBottomSheet *>(p)) {
                    // This value becomes what ask() yields, so askInto stores QVariant(true).
                    sheet->finish(true);
                    return;
                }
        });
        return content;
    }

    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<QWidget> window;
    // Parented to the window, so it is deleted with the window in TearDown.
    QPushButton *behind = nullptr;
};

TEST_F(OverlayWidgetsTest, ToastShowsOneAtATimeAndGoesByItself)
{
    // A 150 ms lifetime is short enough for the later check to see the toast remove itself within
    // its 2000 ms wait.
    VeltoToast *first = VeltoToast::show(behind, QStringLiteral("복사됨"), std::chrono::milliseconds(150));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VeltoToast::current(behind), first);
    EXPECT_EQ(first->text(), QStringLiteral("복사됨"));
    EXPECT_EQ(first->accessibleName(), QStringLiteral("복사됨"));
    // It neither takes focus nor catches clicks meant for the page.
    EXPECT_TRUE(behind->hasFocus());
    // Mouse events pass through the toast to whatever lies beneath it.
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Inside the window, along its bottom edge.
    EXPECT_TRUE(window->rect().contains(first->geometry()));
    // With a 640 px window, the top must lie below 320 px, so the toast sits in the lower half.
    EXPECT_GT(first->geometry().top(), window->height() / 2);

    // Tracks the first toast so that its deletion can be seen. A second toast on the same anchor
    // replaces the first rather than stacking above it.
    QPointer<VeltoToast> replaced(first);
    VeltoToast *second = VeltoToast::show(behind, QStringLiteral("다시"), std::chrono::milliseconds(150));
    EXPECT_EQ(VeltoToast::current(behind), second);
    // Waited for rather than checked at once, so a deletion carried out later by the event loop
    // also passes.
    EXPECT_TRUE(runUntil([&] { return replaced.isNull(); }));
    // Waits up to 2000 ms for the 150 ms toast to expire and clear itself from current().
    EXPECT_TRUE(runUntil([&] { return VeltoToast::current(behind) == nullptr; }, 2000));
}

TEST_F(OverlayWidgetsTest, SheetAnswersItsResultAndBlocksWhatIsBehindIt)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    // The QCoro task starts at once and runs up to its await. By the next line the sheet is
    // therefore open, and the returned task need not be kept.
    askInto(behind, yesContent(), answer);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(behind);
    ASSERT_NE(sheet, nullptr);
    // Modal: the page behind is out of reach, and focus is inside the sheet.
    EXPECT_FALSE(behind->isEnabled());
    auto *yes = sheet->findChild<QPushButton *>(QStringLiteral("yes"));
    ASSERT_NE(yes, nullptr);
    EXPECT_TRUE(yes->hasFocus());
    EXPECT_TRUE(window->rect().contains(sheet->panel()->geometry()));

    // Space activates the focused "yes" button, whose handler calls finish(true).
    QTest::keyClick(yes, Qt::Key_Space);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, QVariant(true));
    // Once the sheet has closed, the page is enabled again and focus is back on the button that
    // had it before.
    EXPECT_TRUE(behind->isEnabled());
    EXPECT_TRUE(behind->hasFocus());
    EXPECT_EQ(VeltoBottomSheet::current(behind), nullptr);
}

TEST_F(OverlayWidgetsTest, SheetIsDismissedWithoutAnAnswer)
{
    enum class Way { Escape, TapOutside, DragDown, ShortDragStays, OpenerGoes };
    for (Way way : {Way::Escape, Way::TapOutside, Way::DragDown, Way::ShortDragStays, Way::OpenerGoes}) {
        // Failures are labelled with the enum's integer: 0 for Escape up to 4 for OpenerGoes.
        SCOPED_TRACE(int(way));
        // Each case gets a fresh opener in the same window, so that OpenerGoes can delete its own
        // anchor and leave behind alive.
        auto *opener = new QWidget(window.get());
        auto answer = std::make_shared<std::optional<QVariant>>();
        askInto(opener, yesContent(), answer);
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(opener);
        ASSERT_NE(sheet, nullptr);
        // The handle's centre is mapped into panel coordinates, because the press, move and
        // release are all sent to the panel.
        const QPoint handle = sheet->handle()->mapTo(sheet->panel(), sheet->handle()->rect().center());
        switch (way) {
        case Way::Escape:
            QTest::keyClick(sheet->findChild<QPushButton *>(QStringLiteral("yes")), Qt::Key_Escape);
            break;
        case Way::TapOutside:
            // The point (5, 5) in sheet coordinates is taken to be outside the panel, which sits
            // against the bottom edge.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Way::DragDown:
        case Way::ShortDragStays: {
            // DragDown goes 10 px past kDismissDragPx. ShortDragStays moves only 20 px.
            const int by = way == Way::DragDown ? VeltoBottomSheet::kDismissDragPx + 10 : 20;
            QTest::mousePress(sheet->panel(), Qt::LeftButton, {}, handle);
            QTest::mouseMove(sheet->panel(), handle + QPoint(0, by));
            QTest::mouseRelease(sheet->panel(), Qt::LeftButton, {}, handle + QPoint(0, by));
            break;
        }
        case Way::OpenerGoes:
            // Nulling the pointer makes the delete at the end of the loop act on nullptr, which
            // does nothing.
            delete opener;
            opener = nullptr;
            break;
        }
        // A short drag leaves the sheet open. It is then closed with dismiss(), so the shared
        // check below sees the same invalid answer as the other ways.
        if (way == Way::ShortDragStays) {
            spin(20);
            EXPECT_FALSE(answer->has_value());
            EXPECT_TRUE(sheet->isOpen());
            sheet->dismiss();
        }
        ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
        // Every dismissal yields an invalid QVariant, which tells it apart from the true that
        // finish(true) yields.
        EXPECT_FALSE((*answer)->isValid());
        EXPECT_TRUE(behind->isEnabled());
        // Deletes the opener in the cases that kept it. In OpenerGoes it is already nullptr.
        delete opener;
    }
}

// An opener says it goes halfway through its destruction: the sheet closes then, but
// what waited on it goes on only once the opener is gone, so its guard reads it as gone
// instead of reaching a half-destroyed widget.
TEST_F(OverlayWidgetsTest, WhatWaitsOnASheetGoesOnOnceItsOpenerIsGone)
{
    auto *opener = new QWidget(window.get());
    auto openerThere = std::make_shared<std::optional<bool>>();
    askAndLookBack(opener, yesContent(), openerThere);
    // Found through behind, another widget in the same window, rather than through the opener that
    // is about to be deleted.
    ASSERT_NE(VeltoBottomSheet::current(behind), nullptr);
    // The two checks that follow run straight after the delete, with no event processing, so the
    // sheet has to close while the opener is being destroyed.
    delete opener;
    EXPECT_EQ(VeltoBottomSheet::current(behind), nullptr);
    EXPECT_TRUE(behind->isEnabled());
    ASSERT_TRUE(runUntil([&] { return openerThere->has_value(); }));
    // The coroutine resumed only after the opener was gone, so its QPointer had already cleared.
    EXPECT_FALSE(**openerThere);
}

TEST_F(OverlayWidgetsTest, HeldOpenSheetIgnoresTapsOutsideAndDragsButEscapeDismissesIt)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    askInto(behind, yesContent(), answer);
    QPointer<VeltoBottomSheet> sheet = VeltoBottomSheet::current(behind);
    ASSERT_NE(sheet, nullptr);
    // The handle is hidden while the sheet is held open, so the drag below starts from a point
    // near the panel's top edge instead.
    sheet->setHeldOpen(true);
    EXPECT_FALSE(sheet->handle()->isVisible());
    // Horizontally centred and 4 px below the panel's top.
    const QPoint inside = QPoint(sheet->panel()->width() / 2, 4);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(sheet->panel(), Qt::LeftButton, {}, inside);
    // The drag goes 40 px beyond the distance that closes a sheet that is not held open.
    QTest::mouseMove(sheet->panel(), inside + QPoint(0, VeltoBottomSheet::kDismissDragPx + 40));
    QTest::mouseRelease(sheet->panel(), Qt::LeftButton, {}, inside + QPoint(0, VeltoBottomSheet::kDismissDragPx + 40));
    spin(20);
    EXPECT_FALSE(answer->has_value());
    // The next lines dereference the sheet, so it must still exist.
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isOpen());
    // The panel is still flush with the window's bottom edge, so the drag did not move it.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), window->rect().bottom());

    // Escape still closes a sheet that is held open, and it yields no answer.
    QTest::keyClick(sheet->findChild<QPushButton *>(QStringLiteral("yes")), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
    EXPECT_FALSE((*answer)->isValid());
}

TEST_F(OverlayWidgetsTest, SheetDragsBetweenItsHeightsAndClosesOnlyPastTheLowest)
{
    // Opens at 0.6 of the window (640 px); drags between 0.4 and 0.92.
    struct Case {
        const char *name;
        int by; // pixels the handle is dragged (down is positive)
        qreal extent;
        bool open;
    };
    // h is 640, so 0.6 is 384 px. "Up a little" drags -128 px to 512 px, which is 0.8. "Down to
    // the lowest" drags 128 px to 256 px, which is 0.4.
    const int h = window->height();
    const Case cases[] = {
        {"up a little", -qRound(0.2 * h), 0.8, true},
        {"up past the top stops there", -h, 0.92, true},
        {"down a little", qRound(0.1 * h), 0.5, true},
        {"down to the lowest height", qRound(0.2 * h), 0.4, true},
        {"short of closing below the lowest", qRound(0.2 * h) + VeltoBottomSheet::kDismissDragPx - 10, 0.4, true},
        {"past the lowest by the closing distance", qRound(0.2 * h) + VeltoBottomSheet::kDismissDragPx + 10, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = std::make_shared<std::optional<QVariant>>();
        askInto(behind, yesContent(), answer);
        QPointer<VeltoBottomSheet> sheet = VeltoBottomSheet::current(behind);
        ASSERT_TRUE(sheet);
        // From the calls here, the arguments are the opening, highest and lowest extents. The
        // sheet is reopened for each case so every drag starts at 0.6.
        sheet->setExtent(0.6, 0.92, 0.4);
        EXPECT_EQ(sheet->panel()->height(), qRound(0.6 * h));
        const QPoint handle = sheet->handle()->mapTo(sheet->panel(), sheet->handle()->rect().center());
        QTest::mousePress(sheet->panel(), Qt::LeftButton, {}, handle);
        QTest::mouseMove(sheet->panel(), handle + QPoint(0, c.by));
        QTest::mouseRelease(sheet->panel(), Qt::LeftButton, {}, handle + QPoint(0, c.by));
        if (!c.open) {
            ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
            EXPECT_FALSE((*answer)->isValid());
            continue;
        }
        spin(20);
        ASSERT_TRUE(sheet && sheet->isOpen());
        // Extent is compared within 0.01 and height within 1 px, which allows for qRound on pixel
        // sizes.
        EXPECT_NEAR(sheet->extent(), c.extent, 0.01);
        EXPECT_EQ(sheet->panel()->geometry().bottom(), window->rect().bottom());
        EXPECT_NEAR(sheet->panel()->height(), c.extent * h, 1);
        // Closed and waited on before the next case, so current(behind) then finds the newly
        // opened sheet and not this one.
        sheet->dismiss();
        ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
    }

    // The keyboard reaches both ends; a sheet given no lowest height never shrinks.
    auto answer = std::make_shared<std::optional<QVariant>>();
    askInto(behind, yesContent(), answer);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(behind);
    ASSERT_NE(sheet, nullptr);
    sheet->setExtent(0.6, 0.92, 0.4);
    // Ctrl+Up jumps to the highest extent and Ctrl+Down to the lowest, in a single key press each.
    QTest::keyClick(sheet, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.92);
    QTest::keyClick(sheet, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.4);
    // With no lowest extent given, both the 40 px drag and Ctrl+Down leave the sheet at its
    // opening 0.6.
    sheet->setExtent(0.6, 0.92);
    const QPoint handle = sheet->handle()->mapTo(sheet->panel(), sheet->handle()->rect().center());
    QTest::mousePress(sheet->panel(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(sheet->panel(), handle + QPoint(0, 40));
    QTest::mouseRelease(sheet->panel(), Qt::LeftButton, {}, handle + QPoint(0, 40));
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.6);
    QTest::keyClick(sheet, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.6);
    sheet->dismiss();
    ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
}

TEST_F(OverlayWidgetsTest, QrCodeDecodesToItsDataAtEverySizeAndKeepsItsStyle)
{
    const QByteArray words =
        QStringLiteral("여명 가람 솔바람 파도 이슬 모닥불 지평선 나침반 물결 빛살 구름 바람").toUtf8();
    // The style is error level L, a quiet margin of 10, a transparent ground and black modules,
    // drawn 220 px square.
    QrCodeView view(words, QrCodeStyle{QrErrorLevel::L, 10, Qt::transparent, Qt::black}, 220);
    ASSERT_NE(view.matrix(), nullptr);
    EXPECT_EQ(view.size(), QSize(220, 220));
    for (qreal dpr : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(dpr);
        // Rendered at 220 logical pixels for each device pixel ratio, so the image grows with dpr.
        const QImage image = view.render(220, dpr);
        EXPECT_EQ(decodeQr(image), words);
        // The quiet margin keeps the ground colour; the modules are pure black or ground.
        const int margin = qRound(10 * dpr);
        for (int i = 0; i < margin; ++i)
            EXPECT_EQ(image.pixelColor(i, image.height() / 2).alpha(), 0);
        QSet<QRgb> colours;
        // Samples every third pixel in both directions. Any smoothing would add colours beyond the
        // ground and black.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_EQ(colours.size(), 2) << "no smoothing between modules";
    }
    // A ground of its own, and a higher level: still the same data.
    QrCodeView framed(QByteArrayLiteral("velto-link:abc"), QrCodeStyle{QrErrorLevel::H, 4, Qt::white, Qt::black}, 120);
    const QImage image = framed.render(120);
    // The point (1, 1) lies within the 4-pixel margin, so it shows the white ground.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(decodeQr(image), QByteArrayLiteral("velto-link:abc"));
}

TEST_F(OverlayWidgetsTest, QrDataThatFitsNoVersionIsRefusedAndDrawsNothing)
{
    // Empty data is refused with ArgumentError.
    EXPECT_THROW(QrMatrix::encode(QByteArray(), QrErrorLevel::L), ArgumentError);
    const QByteArray tooLong(3000, 'x');
    EXPECT_THROW(QrMatrix::encode(tooLong, QrErrorLevel::H), ArgumentError);
    // The view does not throw on data it cannot encode. It keeps a null matrix, and render() gives
    // an image with no code in it.
    QrCodeView view(tooLong, QrCodeStyle{QrErrorLevel::H, 10, Qt::white, Qt::black}, 100);
    EXPECT_EQ(view.matrix(), nullptr);
    EXPECT_FALSE(decodeQr(view.render(100)).has_value());
    // The automatic version grows with the data.
    EXPECT_LT(QrMatrix::encode("a", QrErrorLevel::L).version(),
              QrMatrix::encode(QByteArray(200, 'a'), QrErrorLevel::L).version());
}

} // namespace
