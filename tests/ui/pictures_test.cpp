// Registered pictures, animated GIFs in picture boxes and lists, picture bounds, the clipboard's
// pictures and menu item pictures.
#include "platform/ui/pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/ui/clipboard.h"
#include "platform/ui/form_window.h"
#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/picture_painter.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/picture_bytes.h"
#include "tests/fakes/png_bytes.h"

namespace quarvel::ui {
namespace {

using quarvel::testing::png_bytes;

// loadFromData takes the format from the bytes themselves; bytes it cannot read leave a null
// image, which callers check with isNull.
QImage decode(const std::string& bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                       static_cast<int>(bytes.size()));
    return image;
}

// While clocks are manual, timers move only through advance_clocks, so animation frames change at
// exact, repeatable times; TearDown returns later tests to real time.
class ManualClockTest : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::set_manual_clocks(true); }
    void TearDown() override { test_hooks::set_manual_clocks(false); }
};

// An unregistered name yields an empty PNG. Once registered, the drawer fills the whole requested
// 8x6 area with the tint, so 0xff00ff00 comes back as opaque green (0, 255, 0) at the centre pixel
// (4, 3).
TEST(Pictures, AProgramRegistersItsPicturesAndTheyDrawInTheTintAsked) {
    EXPECT_FALSE(picture_registered("test.square"));
    EXPECT_TRUE(picture_png("test.square", 8, 8).empty());
    register_picture("test.square", [](QPainter& p, const QRectF& area, const QColor& tint) {
        p.fillRect(area, tint);
    });
    EXPECT_TRUE(picture_registered("test.square"));
    QImage image = decode(picture_png("test.square", 8, 6, 0xff00ff00));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(8, 6));
    EXPECT_EQ(image.pixelColor(4, 3), QColor(0, 255, 0));
    // A zero width gives no PNG even for a registered name.
    EXPECT_TRUE(picture_png("test.square", 0, 6).empty());
}

// Each of the four platform names must be registered before any test registers its own pictures.
TEST(Pictures, ThePlatformKeepsOnlyItsChromeShadeAndSwitch) {
    for (std::string_view name :
         {pictures::kMinimise, pictures::kClose, pictures::kShade, pictures::kSwitch}) {
        EXPECT_TRUE(picture_registered(name)) << name;
    }
    QImage close = decode(picture_png(pictures::kClose, 16, 16, 0xffffffff));
    ASSERT_FALSE(close.isNull());
    // At 16x16 the close cross reaches (4, 4) near a corner but leaves (8, 1), at the middle of
    // the top edge, transparent.
    EXPECT_GT(close.pixelColor(4, 4).alpha(), 0);  // the cross reaches the corner area
    EXPECT_EQ(close.pixelColor(8, 1).alpha(), 0);
}

// The row's text colour is used as the tint, so 0xff0000ff paints the disc blue (0, 0, 255), and
// the centre (20, 20) of the 40x40 box lies inside it.
TEST(Pictures, AControlShowsTheRegisteredPictureItNames) {
    register_picture("test.disc", [](QPainter& p, const QRectF& area, const QColor& tint) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(area);
    });
    const FormRow rows[] = {{.kind = ControlKind::Picture,
                             .name = "图片框EX1",
                             .width = 40,
                             .height = 40,
                             .text_colour = 0xff0000ff,
                             .picture = "test.disc"}};
    FormWindow form(FormSpec{.width = 100, .height = 100, .rows = rows});
    Picture picture = form.picture("图片框EX1");
    EXPECT_EQ(picture.picture(), "test.disc");
    QImage shot = widget_of(picture)->grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(0, 0, 255));
    // An empty name clears the picture the box shows.
    picture.set_picture("");
    EXPECT_EQ(picture.picture(), "");
}

TEST_F(ManualClockTest, AnAnimatedGifPlaysInAPictureBoxOnTheClocks) {
    const FormRow rows[] = {
        {.kind = ControlKind::Picture, .name = "图片框EX_预览", .width = 120, .height = 120}};
    FormWindow form(FormSpec{.width = 200, .height = 200, .rows = rows});
    Picture picture = form.picture("图片框EX_预览");
    std::string gif = testing::make_gif(12, 12, 3, 10);
    // Three-frame GIF from the fake; with these clocks each frame lasts 100 ms, so +100 shows
    // frame 1 and +200 more passes frame 2 and wraps to 0.
    ASSERT_TRUE(picture.set_image_bytes(gif));
    EXPECT_TRUE(picture.animated());
    EXPECT_EQ(picture.frame_count(), 3);
    EXPECT_EQ(picture.current_frame(), 0);
    // The stored bytes are the exact input, not a re-encoding of the decoded frames.
    EXPECT_EQ(picture.image_bytes(), gif);
    test_hooks::advance_clocks(100);
    EXPECT_EQ(picture.current_frame(), 1);
    test_hooks::advance_clocks(200);
    EXPECT_EQ(picture.current_frame(), 0);  // and round again
    QImage shot = widget_of(picture)->grab().toImage();
    // Frame 0 of the fake GIF is red and frame 1 is green, so grabs at the box centre show which
    // frame is painted.
    EXPECT_EQ(shot.pixelColor(60, 60), QColor(255, 0, 0));
    test_hooks::advance_clocks(100);
    shot = widget_of(picture)->grab().toImage();
    EXPECT_EQ(shot.pixelColor(60, 60), QColor(0, 255, 0));

    // A one-frame GIF is a still: not animated, one frame. clear_image then drops both the frames
    // and the bytes.
    ASSERT_TRUE(picture.set_image_bytes(testing::make_gif(12, 12, 1)));
    EXPECT_FALSE(picture.animated());
    EXPECT_EQ(picture.frame_count(), 1);
    picture.clear_image();
    EXPECT_EQ(picture.frame_count(), 0);
    EXPECT_TRUE(picture.image_bytes().empty());
}

// A button shows a picture's first frame only, kept no larger than the button (an emoticon
// tab's animated picture costs a still of its size, not a decoded animation).
TEST(Pictures, AButtonKeepsTheFirstFrameOfAnAnimationAtItsOwnSize) {
    const FormRow rows[] = {
        {.kind = ControlKind::SuperButton, .name = "tab", .width = 40, .height = 30}};
    FormWindow form(FormSpec{.width = 200, .height = 200, .rows = rows});
    SuperButton button = form.button("tab");
    ASSERT_TRUE(button.set_image_bytes(testing::make_gif(600, 600, 3, 10)));
    ASSERT_TRUE(button.has_image());
    // Reads the image the button's implementation stores to check what is kept, not only what is
    // painted.
    const QImage& kept = static_cast<detail::SuperButtonImpl*>(form.impl()->find("tab"))->image;
    // Clamped to at least 1 so the allowed size is never below the button's logical 40x30; a
    // 600x600 source must be scaled down to that bound.
    const double ratio = std::max(1.0, qApp->devicePixelRatio());
    EXPECT_LE(kept.width(), 40 * ratio);
    EXPECT_LE(kept.height(), 30 * ratio);
    // The centre is red, the first frame's colour, so the kept still is frame 0.
    EXPECT_EQ(kept.pixelColor(kept.width() / 2, kept.height() / 2), QColor(255, 0, 0));
}

// Two rows set from the same GIF bytes share one animation, so after any clock advance both show
// the same frame.
TEST_F(ManualClockTest, ListCellsAndIconItemsPlayAnimationsTooAndShareThem) {
    const FormRow rows[] = {
        {.kind = ControlKind::ListBox, .name = "气泡聊天框", .width = 300, .height = 300},
        {.kind = ControlKind::IconList,
         .name = "图标列表框EX_动态表情",
         .top = 0,
         .width = 200,
         .height = 200},
    };
    FormWindow form(FormSpec{.width = 600, .height = 400, .rows = rows});
    ListBox chat = form.list_box("气泡聊天框");
    // Column 0's template is a single picture element at (10, 10), 120x120, inside each 140-pixel
    // row.
    chat.set_column_template(
        0, {ListElement{.type = ListElement::Type::Picture, .rect = {10, 10, 120, 120}}});
    std::string gif = testing::make_gif(20, 20, 2, 5);
    for (int i = 0; i < 2; ++i) {
        chat.insert_row(-1, 140);
        ASSERT_TRUE(chat.set_cell_picture(i, 0, gif));
        EXPECT_TRUE(chat.cell_picture_animated(i, 0));
    }
    chat.insert_row(-1, 140);
    // A still PNG is not animated; bytes that are no picture are refused with false.
    ASSERT_TRUE(chat.set_cell_picture(2, 0, png_bytes(4, 4, Qt::black)));
    EXPECT_FALSE(chat.cell_picture_animated(2, 0));
    EXPECT_FALSE(chat.set_cell_picture(2, 0, "not a picture"));

    IconList icons = form.icon_list("图标列表框EX_动态表情");
    icons.set_item_size(60, 60);
    EXPECT_EQ(icons.insert_item(-1, gif, "https://emoticons.example/1.gif", 0x00ffffff), 0);

    QWidget* viewport = widget_of(chat)->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);
    form.show();
    QImage before = widget_of(chat)->grab().toImage();
    // One 50 ms advance must move the animation to a different frame at (60, 60), inside row 0's
    // picture.
    test_hooks::advance_clocks(50);
    QImage after = widget_of(chat)->grab().toImage();
    EXPECT_NE(before.pixelColor(60, 60), after.pixelColor(60, 60));
    // y = 200 falls in row 1's picture (row at 140, picture from 150 to 270), so equal colours
    // mean both rows show one frame.
    EXPECT_EQ(after.pixelColor(60, 60), after.pixelColor(60, 200));  // both rows, one animation
}

TEST(Pictures, PicturesAreCheckedBeforeTheyAreDecoded) {
    const FormRow rows[] = {
        {.kind = ControlKind::Picture, .name = "图片框EX1", .width = 60, .height = 60}};
    FormWindow form(FormSpec{.width = 100, .height = 100, .rows = rows});
    Picture picture = form.picture("图片框EX1");
    EXPECT_FALSE(picture.set_image_bytes(""));
    // A bare GIF signature with nothing after it is refused, as is a PNG header claiming
    // 100000x100000 pixels.
    EXPECT_FALSE(picture.set_image_bytes("GIF89a"));
    EXPECT_FALSE(picture.set_image_bytes(testing::png_header(100000, 100000)));
    // A GIF whose screen claims 65535 x 65535 pixels: refused from its header alone.
    std::string huge = testing::make_gif(8, 8, 2);
    // Bytes 6 to 9 of a GIF hold the screen width and height as little-endian 16-bit values; all
    // 0xff gives 65535 x 65535.
    huge[6] = huge[7] = huge[8] = huge[9] = '\xff';
    EXPECT_FALSE(picture.set_image_bytes(huge));
    // Failed loads leave no image; a valid 30x20 PNG afterwards is accepted.
    EXPECT_FALSE(picture.has_image());
    EXPECT_TRUE(picture.set_image_bytes(png_bytes(30, 20, Qt::red)));
    EXPECT_TRUE(picture.has_image());
}

TEST(Clipboard, OnlyARealPictureReachesTheClipboard) {
    set_clipboard_text("before");
    // Refused bytes leave the clipboard as it was, so the earlier text is still there.
    EXPECT_FALSE(set_clipboard_picture("no picture at all"));
    EXPECT_FALSE(set_clipboard_picture(""));
    EXPECT_EQ(clipboard_text(), "before");
    EXPECT_TRUE(set_clipboard_picture(png_bytes(24, 16, Qt::blue)));
    EXPECT_TRUE(clipboard_has_picture());
    // The reported size is the stored picture's, 24x16; a GIF is accepted too and then reports
    // 10x10.
    EXPECT_EQ(clipboard_picture_size(), (Size{24, 16}));
    EXPECT_TRUE(set_clipboard_picture(testing::make_gif(10, 10, 3)));
    EXPECT_EQ(clipboard_picture_size(), (Size{10, 10}));
}

TEST(PopupMenuPictures, AnItemCarriesAPictureByName) {
    PopupMenu menu(255, Theme::Dark);
    int lyrics = menu.insert_item("歌词显示");
    int about = menu.insert_item("关于");
    // Names are stored per item: an item never given one reads back empty, and setting an empty
    // name clears it.
    menu.set_item_picture(lyrics, "test.tick");
    EXPECT_EQ(menu.item_picture(lyrics), "test.tick");
    EXPECT_EQ(menu.item_picture(about), "");
    menu.set_item_picture(lyrics, "");
    EXPECT_EQ(menu.item_picture(lyrics), "");
}

TEST(PopupMenuMouse, TheReleaseOfThePressThatOpenedItKeepsTheMenuOpen) {
    // With no menu hook a real popup window opens, found below as the visible top-level widget
    // carrying the Qt::Popup flag.
    test_hooks::set_menu_hook(nullptr);
    PopupMenu menu;
    int chosen = 0;
    menu.insert_item("关于");
    menu.set_command_routine([&](const UiEvent&) { ++chosen; });
    menu.popup(Point{200, 200});
    ASSERT_TRUE(menu.showing());
    QWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::Popup) == Qt::Popup) popup = w;
    ASSERT_NE(popup, nullptr);
    // Press events carry RightButton in their held buttons while releases carry none, as a real
    // right click does.
    auto send = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(popup->mapToGlobal(at)), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(popup, &e);
    };
    // The release that follows the press which opened the menu, landing just outside it, must not
    // close it.
    send(QEvent::MouseButtonRelease, QPoint(-3, -3));  // the tray's own release, just outside
    EXPECT_TRUE(menu.showing());
    // A full press and release on the first item runs the command routine once and closes the
    // menu.
    send(QEvent::MouseButtonPress, QPoint(20, 16));
    send(QEvent::MouseButtonRelease, QPoint(20, 16));
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(menu.showing());
}

TEST(Themes, ADarkWindowPaintsItsSurfaceAndListsDark) {
    const FormRow rows[] = {{.kind = ControlKind::SuperList,
                             .name = "搜索列表",
                             .left = 10,
                             .top = 10,
                             .width = 100,
                             .height = 100}};
    FormWindow dark(FormSpec{.width = 200, .height = 200, .rows = rows, .theme = Theme::Dark});
    FormWindow light(FormSpec{.width = 200, .height = 200, .rows = rows});
    auto lightness = [](const QImage& image, int x, int y) {
        return image.pixelColor(x, y).lightness();
    };
    QImage d = widget_of(dark)->grab().toImage();
    QImage l = widget_of(light)->grab().toImage();
    // (150, 150) lies outside the list's 10 to 110 span, so it samples the window surface: dark
    // below lightness 60, light above 200.
    EXPECT_LT(lightness(d, 150, 150), 60);
    EXPECT_GT(lightness(l, 150, 150), 200);
    QImage dl = widget_of(dark.list("搜索列表"))->grab().toImage();
    // (50, 80) lies inside the list itself, which must also paint dark.
    EXPECT_LT(lightness(dl, 50, 80), 60);
}

}  // namespace
}  // namespace quarvel::ui
