// The playlist page as a listener uses it, against the fake music service: the square of 16
// covers that come in as they arrive, its paging, the top lists, the category window, the title
// tips, a playlist's detail page with its paging and the way back, and the track list's double
// click and menu. A slow cover host holds nothing but its own covers.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>

#include "client/forms/category_names.h"
#include "client/forms/category_window.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/pictures.h"
#include "tests/client/client_music_support.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/widget_input.h"

namespace quarvel {
namespace {

namespace n = main_names;
using fakes::FakePlaylist;
using ui::EventKind;

// A small picture of its own colour for every id.
std::string cover_png(const std::string& id) {
    const unsigned seed = static_cast<unsigned>(std::hash<std::string>{}(id));
    return testing::png_bytes(
        32, 32, QColor::fromRgb(seed & 0xff, (seed >> 8) & 0xff, (seed >> 16) & 0xff));
}

class PlaylistsTest : public testing::ClientMusicTest {
  protected:
    void SetUp() override {
        ClientMusicTest::SetUp();
        // Covers come from the music service's host, at /cover/<id>.png.
        service.route_prefix("/cover/", [](const fakes::FakeRequest& r) {
            std::string id = r.path.substr(7);
            id = id.substr(0, id.find('.'));
            return fakes::FakeResponse::bytes(cover_png(id), "image/png");
        });
        avatars.serve("/avatar.png", fakes::FakeResponse::bytes(cover_png("avatar"), "image/png"));
    }

    std::string cover_path(const std::string& id) const { return "/cover/" + id + ".png"; }
    // `count` playlists of a category with ids from `first_id`, each with `tracks` tracks.
    void add_playlists(const std::string& category, int count, int first_id, int tracks = 0) {
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(first_id + i);
            FakePlaylist p{.id = id,
                           .name = category + "歌单" + std::to_string(i + 1),
                           .description = "描述" + id,
                           .cover_url = service.url(cover_path(id)),
                           .creator = "创建者" + id,
                           .avatar_url = avatars.url("/avatar.png"),
                           .categories = {category}};
            if (tracks > 0)
                p.track_ids = service.add_numbered_songs(std::stoll(id) * 1000, tracks, "曲" + id);
            service.add_playlist(std::move(p));
        }
    }
    // Opens the window (once) and its playlist page.
    void open_playlist_page() {
        if (!app_) open_music_window();
        click(n::kNavPlaylists);
        ASSERT_TRUE(settle());
    }
    bool covers_in() {
        return testing::pump_until([this] {
            return view().covers_out() == 0 && globals().fetcher->transfers() == 0 &&
                   globals().fetcher->waiting() == 0;
        });
    }
    ui::IconList grid() { return form().icon_list(n::kPlaylistGrid); }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int i = 0; i < grid().item_count(); ++i) out.push_back(grid().item_title(i));
        return out;
    }
    // The raw query of every square request.
    std::vector<std::string> square_queries() {
        std::vector<std::string> out;
        for (const auto& r : service.requests("/top/playlist")) out.push_back(r.query);
        return out;
    }
    void grid_event(int code, int item) {
        form().raise(ui::UiEvent{.kind = EventKind::Element,
                                 .control = std::string(n::kPlaylistGrid),
                                 .code = code,
                                 .row = item});
    }
    // The item showing the playlist of that id, -1 for none.
    int item_of(const std::string& id) {
        for (int i = 0; i < music().square.shown_count(); ++i)
            if (music().square.item(i)->id == id) return i;
        return -1;
    }
    void choose_from_menus(std::string item) {
        ui::test_hooks::set_menu_hook([this, item](const ui::test_hooks::MenuCall& call) {
            menus.push_back(call);
            for (std::size_t i = 0; i < call.items.size(); ++i)
                if (call.items[i] == item) return call.ids[i];
            return -1;
        });
    }

    // What a cover shows until its picture is in (registered with the window).
    std::string placeholder() const {
        return ui::picture_png(client_pictures::kCover, kCoverSize, kCoverSize);
    }

    fakes::FakeHttpServer avatars{"127.0.0.2"};  // another host
};

TEST_F(PlaylistsTest, TheSquareShowsSixteenCoversThatComeInAsTheyArrive) {
    add_playlists("华语", 20, 101);
    service.hold(cover_path("103"));
    open_playlist_page();
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kPlaylistPage);
    EXPECT_EQ(form().button(n::kNavPlaylists).selection(), 1);
    EXPECT_EQ(square_queries(),
              (std::vector<std::string>{"limit=16&offset=0&order=hot&cat=%E5%85%A8%E9%83%A8"}));
    ASSERT_EQ(grid().item_count(), 16);
    EXPECT_EQ(grid().item_title(0), "华语歌单1");
    EXPECT_EQ(grid().item_title(15), "华语歌单16");
    // Each cover shows as it arrives; the held one keeps the placeholder meanwhile.
    ASSERT_FALSE(placeholder().empty());
    // The helper starts the next cover from the window thread: wait with the events going.
    ASSERT_TRUE(testing::pump_until([&] { return service.held_requests(cover_path("103")) == 1; }));
    ASSERT_TRUE(testing::pump_until([this] { return view().covers_out() == 1; }));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(grid().item_picture_bytes(i),
                  i == 2 ? placeholder() : cover_png(std::to_string(101 + i)))
            << i;
    }

    // The next page comes before the late cover: the late cover never lands on it.
    click(n::kSquareNext);
    ASSERT_TRUE(settle());
    EXPECT_EQ(square_queries().back(), "limit=16&offset=16&order=hot&cat=%E5%85%A8%E9%83%A8");
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"华语歌单17", "华语歌单18", "华语歌单19", "华语歌单20"}));
    service.release(cover_path("103"));
    ASSERT_TRUE(covers_in());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid().item_picture_bytes(i), cover_png(std::to_string(117 + i))) << i;

    // Opening the page again shows the grid as it was left.
    click(n::kNavChat);
    click(n::kNavPlaylists);
    ASSERT_TRUE(settle());
    EXPECT_EQ(square_queries().size(), 2u);
    EXPECT_EQ(grid().item_count(), 4);

    click(n::kSquareFirst);
    ASSERT_TRUE(settle());
    EXPECT_EQ(square_queries().back(), "limit=16&offset=0&order=hot&cat=%E5%85%A8%E9%83%A8");
    EXPECT_EQ(grid().item_count(), 16);
}

TEST_F(PlaylistsTest, ASlowCoverHostHoldsNothingElse) {
    add_playlists("全部", 16, 201, 3);
    for (int i = 0; i < 16; ++i) service.hold(cover_path(std::to_string(201 + i)));
    service.set_search_results("晴天", service.add_numbered_songs(9000, 5, "晴天"));
    open_playlist_page();
    ASSERT_EQ(grid().item_count(), 16);
    ASSERT_TRUE(testing::pump_until([&] { return service.held_requests(cover_path("201")) == 1; }));
    EXPECT_EQ(view().covers_out(), 16);

    // A search, a request and a playlist's page go on meanwhile.
    click(n::kNavSearch);
    type_in_search_box("晴天");
    key_in_search_box(Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().list(n::kSearchList).row_count(), 5);
    now += std::chrono::seconds(60);
    double_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(notice_texts(), (std::vector<std::string>{"点歌失败！！"}));  // no server here

    click(n::kNavPlaylists);
    grid_event(ui::kElementClick, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().label(n::kPlaylistName).text(), "全部歌单1");
    EXPECT_EQ(form().list(n::kTrackList).row_count(), 3);
    // The creator's avatar comes from another host and is not held behind the covers.
    EXPECT_TRUE(testing::pump_until(
        [this] { return form().picture(n::kPlaylistCreatorAvatar).has_image(); }));
    EXPECT_EQ(view().covers_out(), 16);

    for (int i = 0; i < 16; ++i) service.release(cover_path(std::to_string(201 + i)));
    ASSERT_TRUE(covers_in());
    EXPECT_EQ(grid().item_picture_bytes(15), cover_png("216"));
    EXPECT_TRUE(form().picture(n::kPlaylistCover).has_image());
}

TEST_F(PlaylistsTest, ACoverThatCannotBeFetchedKeepsThePlaceholder) {
    add_playlists("全部", 3, 301);
    service.route(cover_path("302"), [](const fakes::FakeRequest&) {
        return fakes::FakeResponse::text("<html>not a picture</html>", "text/html");
    });
    service.fail(cover_path("303"), 404);
    open_playlist_page();
    ASSERT_TRUE(covers_in());
    EXPECT_EQ(grid().item_picture_bytes(0), cover_png("301"));
    EXPECT_EQ(grid().item_picture_bytes(1), placeholder());
    EXPECT_EQ(grid().item_picture_bytes(2), placeholder());
    EXPECT_EQ(titles(), (std::vector<std::string>{"全部歌单1", "全部歌单2", "全部歌单3"}));
}

TEST_F(PlaylistsTest, CategoriesArePickedInTheirWindow) {
    add_playlists("华语", 20, 401);
    add_playlists("治愈", 2, 501);
    open_playlist_page();
    EXPECT_EQ(form().label(n::kCategoryLabel).text(), "全部>");

    click(n::kCategoryLabel);
    CategoryWindow* categories = controls().category_window();
    ASSERT_NE(categories, nullptr);
    EXPECT_TRUE(categories->form().visible());
    const ui::Point main_at = form().position();
    EXPECT_EQ(categories->form().position(), (ui::Point{main_at.x + 120, main_at.y + 20}));
    for (const CategoryButton& b : kCategoryButtons) {
        ui::SuperButton button = categories->form().button(b.name);
        EXPECT_EQ(button.selection(), b.caption == "全部" ? 1 : 0) << b.caption;
        EXPECT_EQ(button.back_colour() == 0xFFEC4141, b.caption == "全部") << b.caption;
    }

    // 华语: the label, offset 0 of the category, the window closed.
    categories->form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(kCategoryButtons[1].name)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().label(n::kCategoryLabel).text(), "华语 ＞ ");
    EXPECT_EQ(square_queries().back(), "limit=16&offset=0&order=hot&cat=%E5%8D%8E%E8%AF%AD");
    EXPECT_EQ(controls().category_window(), nullptr);
    EXPECT_EQ(grid().item_count(), 16);
    click(n::kSquareNext);
    ASSERT_TRUE(settle());
    EXPECT_EQ(square_queries().back(), "limit=16&offset=16&order=hot&cat=%E5%8D%8E%E8%AF%AD");
    EXPECT_EQ(grid().item_count(), 4);

    // Open again: a new window marks 华语; the label closes it again.
    click(n::kCategoryLabel);
    categories = controls().category_window();
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->form().button(kCategoryButtons[1].name).selection(), 1);
    EXPECT_EQ(categories->form().button(kCategoryButtons[0].name).selection(), 0);
    click(n::kCategoryLabel);
    ASSERT_TRUE(settle());
    EXPECT_EQ(controls().category_window(), nullptr);
    EXPECT_EQ(square_queries().size(), 3u);  // closing picks nothing

    // The close button closes it too; 治愈 is marked after it was picked.
    click(n::kCategoryLabel);
    controls().category_window()->form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(category_names::kClose)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(controls().category_window(), nullptr);
    click(n::kCategoryLabel);
    const CategoryButton& healing =
        kCategoryButtons[static_cast<std::size_t>(category_button_index("治愈"))];
    controls().category_window()->form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(healing.name)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(titles(), (std::vector<std::string>{"治愈歌单1", "治愈歌单2"}));
    click(n::kCategoryLabel);
    EXPECT_EQ(controls().category_window()->form().button(healing.name).selection(), 1);

    // The category window goes with the main window.
    window().close_client_main_window();
    ASSERT_TRUE(testing::pump_until([this] { return controls().category_window() == nullptr; }));
}

TEST_F(PlaylistsTest, TopListsShowEveryListAndKeepTheSquaresCategoryAndOffset) {
    add_playlists("华语", 40, 601);
    std::vector<std::string> top;
    for (int i = 0; i < 20; ++i) top.push_back(std::to_string(601 + i));
    service.set_top_lists(top);
    open_playlist_page();
    click(n::kSquareNext);
    ASSERT_TRUE(settle());
    click(n::kTopLists);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.request_count("/toplist"), 1u);
    EXPECT_EQ(grid().item_count(), 20);  // every top list, more than 16
    EXPECT_EQ(form().label(n::kCategoryLabel).text(), "全部>");
    ASSERT_TRUE(covers_in());
    EXPECT_EQ(grid().item_picture_bytes(19), cover_png("620"));
    // The square goes on where it was.
    click(n::kSquareNext);
    ASSERT_TRUE(settle());
    EXPECT_EQ(square_queries().back(), "limit=16&offset=32&order=hot&cat=%E5%85%A8%E9%83%A8");
}

TEST_F(PlaylistsTest, ACoverShowsItsTitleAsATip) {
    add_playlists("全部", 3, 701);
    open_playlist_page();
    grid_event(ui::kElementEnter, 1);
    EXPECT_TRUE(ui::tip_showing());
    EXPECT_EQ(ui::tip_text(), "全部歌单2");
    grid_event(ui::kElementLeave, 1);
    EXPECT_FALSE(ui::tip_showing());
    grid_event(ui::kElementEnter, 9);  // no such item
    EXPECT_FALSE(ui::tip_showing());
}

// The listener presses on a cover (or its title) to drag the window away and lets go: the
// window moved, and the playlist did not open. Pressed and let go in place, it opens.
TEST_F(PlaylistsTest, ACoverPressedToDragTheWindowDoesNotOpenItsPlaylist) {
    add_playlists("全部", 2, 7, 3);
    open_playlist_page();
    window().show();
    ASSERT_TRUE(covers_in());
    auto* area = qobject_cast<QAbstractScrollArea*>(ui::widget_of(grid()));
    ASSERT_NE(area, nullptr);
    QWidget* cells = area->viewport();
    const ui::Rect cell = grid().item_geometry(item_of("7"));
    struct Case {
        QPoint at;  // in the cell: the cover, then its title
        QPoint by;
        bool opens;
    } cases[] = {
        {{cell.left + cell.width / 2, cell.top + 20}, {80, 60}, false},
        {{cell.left + 20, cell.top + cell.height - 14}, {-40, 30}, false},
        {{cell.left + cell.width / 2, cell.top + 20}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by.x());
        form().tabs(n::kPlaylistPages).set_current_page(n::kPlaylistGridPage);
        form().move(50, 50);
        const QPoint global(400, 300);
        ui::testing::press(cells, c.at, global);
        ui::testing::move_to(cells, c.at + c.by, global + c.by, Qt::LeftButton);
        ui::testing::release(cells, c.at + c.by, global + c.by);
        EXPECT_EQ(form().position(), (ui::Point{50 + c.by.x(), 50 + c.by.y()}));
        EXPECT_EQ(form().tabs(n::kPlaylistPages).current_page(),
                  c.opens ? n::kPlaylistDetailPage : n::kPlaylistGridPage);
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(service.request_count("/playlist/detail"), 1u);
}

TEST_F(PlaylistsTest, APlaylistOpensWithItsHeaderAndPagesOfFiftyAndGoesBack) {
    add_playlists("全部", 1, 7, 120);
    add_playlists("全部", 1, 8, 50);
    open_playlist_page();
    grid_event(ui::kElementClick, item_of("7"));
    EXPECT_EQ(form().tabs(n::kPlaylistPages).current_page(), n::kPlaylistDetailPage);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().label(n::kPlaylistName).text(), "全部歌单1");
    EXPECT_EQ(form().edit(n::kPlaylistDescription).text(), "描述7");
    EXPECT_EQ(form().label(n::kPlaylistCount).text(), "创建人：创建者7       歌曲数量：120");
    EXPECT_TRUE(testing::pump_until([this] {
        return form().picture(n::kPlaylistCover).image_bytes() == cover_png("7") &&
               form().picture(n::kPlaylistCreatorAvatar).image_bytes() == cover_png("avatar");
    }));
    ui::SuperList tracks = form().list(n::kTrackList);
    const auto shows = [&](int rows, const char* first, bool next) {
        EXPECT_EQ(tracks.row_count(), rows);
        EXPECT_EQ(tracks.cell_text(0, 0), first);
        EXPECT_TRUE(form().control(n::kTrackFirst).visible());
        EXPECT_EQ(form().control(n::kTrackNext).visible(), next);
        EXPECT_EQ(tracks.geometry(), (ui::Rect{8, 206, 674, 312}));
    };
    shows(50, "1", true);
    EXPECT_EQ(row_cells(n::kTrackList, 0),
              (std::vector<std::string>{"1", "曲7 1", "歌手1", "专辑1", "7000"}));
    click(n::kTrackNext);
    ASSERT_TRUE(settle());
    shows(50, "51", true);
    click(n::kTrackNext);
    ASSERT_TRUE(settle());
    shows(20, "101", false);  // 3 × 50 reaches past 120
    click(n::kTrackFirst);
    ASSERT_TRUE(settle());
    shows(50, "1", true);
    std::vector<std::string> offsets;
    for (const auto& r : service.requests("/playlist/track/all")) {
        EXPECT_EQ(r.query_value("limit"), "50");
        offsets.push_back(r.query_value("offset"));
    }
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "1", "2", "0"}));
    EXPECT_EQ(service.request_count("/playlist/detail"), 4u);  // paging reads the header too

    click(n::kPlaylistBack);
    EXPECT_EQ(form().tabs(n::kPlaylistPages).current_page(), n::kPlaylistGridPage);
    EXPECT_EQ(tracks.row_count(), 50);  // the page keeps what it showed
    // Another playlist starts at its first page; 50 tracks need no paging.
    grid_event(ui::kElementClick, item_of("8"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.requests("/playlist/track/all").back().query, "id=8&limit=50&offset=0");
    EXPECT_EQ(tracks.row_count(), 50);
    EXPECT_FALSE(form().control(n::kTrackFirst).visible());
    EXPECT_FALSE(form().control(n::kTrackNext).visible());
    EXPECT_EQ(tracks.geometry(), (ui::Rect{8, 206, 674, 352}));
    EXPECT_EQ(form().label(n::kPlaylistCount).text(), "创建人：创建者8       歌曲数量：50");

    // A click beside the covers opens nothing.
    grid_event(ui::kElementClick, 5);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.request_count("/playlist/detail"), 5u);
}

TEST_F(PlaylistsTest, ADetailThatFailsLeavesNoOtherPlaylistsHeaderOverTheTracks) {
    add_playlists("全部", 2, 11, 3);
    open_playlist_page();
    grid_event(ui::kElementClick, item_of("11"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(form().label(n::kPlaylistName).text(), "全部歌单1");
    service.set_fault("/playlist/detail", fakes::PathFault::NotJson);
    click(n::kPlaylistBack);
    grid_event(ui::kElementClick, item_of("12"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().label(n::kPlaylistName).text(), "");
    EXPECT_EQ(form().label(n::kPlaylistCount).text(), "");
    EXPECT_EQ(row_cells(n::kTrackList, 0),
              (std::vector<std::string>{"1", "曲12 1", "歌手1", "专辑1", "12000"}));
    EXPECT_TRUE(
        testing::pump_until([this] { return !form().picture(n::kPlaylistCover).has_image(); }));
}

TEST_F(PlaylistsTest, TracksAreRequestedAndTheirMenuSearchesOnTheSearchPage) {
    add_playlists("全部", 1, 31, 2);
    service.set_search_results("专辑2", {"31001"});
    open_playlist_page();
    grid_event(ui::kElementClick, 0);
    ASSERT_TRUE(settle());

    now += std::chrono::seconds(60);
    double_click_row(n::kTrackList, 1);
    ASSERT_TRUE(settle());
    const auto checks = service.requests("/check/music");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].query, "id=31001");
    EXPECT_EQ(notice_texts(), (std::vector<std::string>{"点歌失败！！"}));  // no server here

    choose_from_menus("下载歌曲");
    right_click_row(n::kTrackList, 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (std::vector<std::string>{"搜索此歌手", "搜索此专辑", "下载歌曲"}));
    EXPECT_EQ(form().list(n::kTrackList).selected_row(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "歌曲下载完毕，在您的桌面上！");
    EXPECT_EQ(testing::read_bytes(desktop() / "下载的歌曲" / "曲31 1-歌手1.mp3"),
              "ID3 audio of 31000");

    choose_from_menus("搜索此专辑");
    right_click_row(n::kTrackList, 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kSearchPage);
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 1);
    EXPECT_EQ(form().button(n::kNavPlaylists).selection(), 0);
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "专辑2");
    EXPECT_EQ(fakes::form_decode(service.requests("/search").back().query_value("keywords")),
              "专辑2");
    EXPECT_EQ(form().list(n::kSearchList).row_count(), 1);
}

}  // namespace
}  // namespace quarvel
