// The columns of the main window's lists and the lyric-settings choices, made once at start-up
// before any row is added.
#include <array>
#include <utility>

#include "client/core/lyrics/lyrics_settings.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr ui::Colour kTitleColour = 0xff878787;
constexpr ui::Colour kComboText = 0xff8f8f8f;

// The columns the search list and the track list share; the last one holds the song id.
constexpr std::array<std::pair<std::string_view, int>, 5> kSongColumns = {{
    {"", 40},
    {"歌曲名称", 200},
    {"歌手名称", 200},
    {"专辑名称", 200},
    {"歌曲ID", 0},
}};

}  // namespace

void ClientMainWindow::setup_main_lists() {
    using Element = ui::ListElement;

    ui::SuperList users = form_->list(n::kUserList);
    users.set_title_colour(kTitleColour);
    users.insert_column("用户名称", 278);

    for (std::string_view name : {n::kSearchList, n::kTrackList}) {
        ui::SuperList songs = form_->list(name);
        songs.set_title_colour(kTitleColour);
        for (const auto& [title, width] : kSongColumns) songs.insert_column(title, width);
    }

    ui::SuperList queue = form_->list(n::kQueueList);
    queue.set_title_colour(kTitleColour);
    queue.insert_column("序号", 40);
    queue.insert_column("歌曲信息", 238);
    queue.set_column_template(
        0, {Element{.type = Element::Type::Text, .rect = {0, 0, 40, 40}, .align = 1}});
    queue.set_column_template(1, {Element{.type = Element::Type::Text, .rect = {5, 4, 238, 20}},
                                  Element{.type = Element::Type::Text, .rect = {5, 22, 238, 20}}});

    for (std::string_view name : {n::kPresetCombo, n::kFontCombo, n::kBoldCombo})
        form_->combo(name).set_text_colour(kComboText);
    ui::Combo sizes = form_->combo(n::kSizeCombo);
    sizes.set_text_colour(kComboText);
    sizes.clear_items();
    for (int size = kLyricsSmallestSize; size <= kLyricsLargestSize; ++size)
        sizes.insert_item(-1, std::to_string(size));
}

}  // namespace quarvel
