// The main window's binding table of its chrome, and the handlers of the settings panel and the
// pages. The views of the features bind the controls they show.
#include <array>
#include <vector>

#include "client/core/side_drawer.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/window_behaviours.h"

namespace quarvel {

namespace n = main_names;

namespace {

// The members of the hover family: entering shows the member's tip, leaving closes it.
constexpr std::array<std::string_view, 25> kTipMembers = {
    n::kSoundSwitch,
    n::kNavSearch,
    n::kNavChat,
    n::kNavPlaylists,
    n::kSettingsButton,
    n::kUsersButton,
    n::kQueueButton,
    n::kSkip,
    n::kSend,
    n::kEmoticonButton,
    n::kEmoticonTabs[0],
    n::kEmoticonTabs[1],
    n::kEmoticonTabs[2],
    n::kEmoticonTabs[3],
    n::kEmoticonTabs[4],
    n::kEmoticonTabs[5],
    n::kEmoticonTabs[6],
    n::kAutoConnect,
    n::kAvatar,
    n::kPlaylistCover,
    n::kNickname,
    n::kServerAddress,
    n::kServerPort,
    n::kClose,
    n::kMinimise,
};

// Controls of the music pages a press in which drags the window, as the chat list and the
// settings panel do on the chat page.
constexpr std::array<std::string_view, 8> kDragControls = {
    n::kSearchList,   n::kPages,         n::kPlaylistPages,       n::kPlaylistGrid,
    n::kPlaylistName, n::kPlaylistCount, n::kPlaylistDescription, n::kTrackList,
};

}  // namespace

void ClientMainWindow::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    const auto on = [this](auto method) {
        return [this, method](const UiEvent&) { (this->*method)(); };
    };
    std::vector<ui::Binding> table = {
        // Window chrome and the tray.
        {n::kClose, EventKind::Click, on(&ClientMainWindow::close_client_main_window)},
        {n::kMinimise, EventKind::Click, on(&ClientMainWindow::minimize_to_tray)},
        // The settings panel.
        {n::kSettingsButton, EventKind::Click, on(&ClientMainWindow::toggle_settings_panel)},
        {n::kSettingsClose, EventKind::Click, on(&ClientMainWindow::close_settings_panel)},
        {n::kAutoConnect, EventKind::Click, on(&ClientMainWindow::toggle_auto_connect)},
        // The side drawer.
        {n::kUsersButton, EventKind::Click,
         [this](const UiEvent&) { toggle_side_drawer(n::kUsersPage); }},
        {n::kGroupName, EventKind::Click,
         [this](const UiEvent&) { toggle_side_drawer(n::kUsersPage); }},
        {n::kQueueButton, EventKind::Click,
         [this](const UiEvent&) { toggle_side_drawer(n::kQueuePage); }},
        {n::kSongTime, EventKind::Click, on(&ClientMainWindow::close_side_drawer)},
        {n::kLyricLine, EventKind::Click, on(&ClientMainWindow::close_side_drawer)},
        {n::kPlayerBar, EventKind::Click, on(&ClientMainWindow::close_side_drawer)},
        // Dragging and collapsing.
        {n::kSettingsPanel, EventKind::LeftDown,
         on(&ClientMainWindow::drag_window_by_settings_panel)},
        // Its title is the panel's own caption: a press there drags as on the panel.
        {n::kSettingsTitle, EventKind::LeftDown,
         on(&ClientMainWindow::drag_window_by_settings_panel)},
        {n::kChatList, EventKind::LeftDown, on(&ClientMainWindow::drag_window_by_chat_list)},
        {n::kChatInput, EventKind::LeftDown, on(&ClientMainWindow::collapse_side_panels)},
        // Pages.
        {n::kNavChat, EventKind::Click, on(&ClientMainWindow::open_chat_page)},
        {n::kBigPictureClose, EventKind::Click, on(&ClientMainWindow::close_picture_box)},
        {n::kAvatar, EventKind::Click, on(&ClientMainWindow::open_profile_window)},
        // Pop-up menus.
        {n::kChatList, EventKind::RightClick,
         [this](const UiEvent& e) { on_chat_list_right_click(e); }},
        {n::kPlaylistCover, EventKind::RightClick,
         [this](const UiEvent& e) { on_playlist_picture_right_click(e); }},
    };
    for (std::string_view control : kDragControls) {
        table.push_back({control, EventKind::LeftDown,
                         [this](const UiEvent&) { ui::drag_main_window(*form_); }});
    }
    for (std::string_view member : kTipMembers) {
        table.push_back({member, EventKind::MouseEnter,
                         [this, member](const UiEvent&) { show_control_tip(member, true); }});
        table.push_back({member, EventKind::MouseLeave,
                         [this, member](const UiEvent&) { show_control_tip(member, false); }});
    }
    form_->bind(table);
}

void ClientMainWindow::toggle_settings_panel() {
    ui::Control panel = form_->control(n::kSettingsPanel);
    panel.move(232, 192);
    panel.set_visible(!panel.visible());
}

void ClientMainWindow::close_settings_panel() {
    form_->control(n::kSettingsPanel).set_visible(false);
}

void ClientMainWindow::toggle_auto_connect() {
    ui::SuperButton sw = form_->button(n::kAutoConnect);
    sw.set_selection(sw.selection() != 0 ? 0 : 1);
}

void ClientMainWindow::select_page(int page) {
    static constexpr std::array<std::string_view, 3> kButtons = {n::kNavChat, n::kNavSearch,
                                                                 n::kNavPlaylists};
    for (int i = 0; i < static_cast<int>(kButtons.size()); ++i)
        form_->button(kButtons[i]).set_selection(i == page ? 1 : 0);
    form_->tabs(n::kPages).set_current_page(page);
}

void ClientMainWindow::open_chat_page() {
    if (form_->button(n::kNavChat).selection() != 0) return;
    select_page(n::kChatPage);
    slide_open_drawer_closed();
}

void ClientMainWindow::close_picture_box() {
    form_->control(n::kBigPicture).set_visible(false);
}

}  // namespace quarvel
