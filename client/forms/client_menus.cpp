// The seven pop-up menus of the main window. Their one command routine is the owner's
// (ClientApplication::handle_menu_command), which hands each item to the view it belongs to.
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr ui::Colour kItemText = 0xff828282;
constexpr ui::Colour kItemGrey = 0xff696969;

}  // namespace

void ClientMainWindow::build_popup_menus(std::function<void(const ui::UiEvent&)> routine) {
    const auto make = [] { return std::make_unique<ui::PopupMenu>(255, ui::Theme::Dark); };
    tray_menu_ = make();
    search_list_menu_ = make();
    track_list_menu_ = make();
    playlist_picture_menu_ = make();
    text_bubble_menu_ = make();
    card_menu_ = make();
    chat_list_menu_ = make();
    const auto add = [](ui::PopupMenu& menu, std::string_view text) {
        return menu.insert_item(text, 120, 28, kItemText, kItemGrey);
    };
    ClientMenuItems& m = menu_items_;
    m.lyrics_display = add(*tray_menu_, "歌词显示");
    m.about = add(*tray_menu_, "关于");
    m.exit = add(*tray_menu_, "退出");
    tray_menu_->set_item_picture(m.lyrics_display, client_pictures::kMenuEmpty);
    m.search_artist = add(*search_list_menu_, "搜索此歌手");
    m.search_album = add(*search_list_menu_, "搜索此专辑");
    m.search_download = add(*search_list_menu_, "下载歌曲");
    m.track_artist = add(*track_list_menu_, "搜索此歌手");
    m.track_album = add(*track_list_menu_, "搜索此专辑");
    m.track_download = add(*track_list_menu_, "下载歌曲");
    m.copy_picture = add(*playlist_picture_menu_, "复制到剪辑板");
    m.copy_text = add(*text_bubble_menu_, "复制文本");
    m.delete_text = add(*text_bubble_menu_, "删除消息");
    m.delete_card = add(*card_menu_, "删除消息");
    m.clear_chat = add(*chat_list_menu_, "清空消息");
    for (ui::PopupMenu* menu : {tray_menu_.get(), search_list_menu_.get(), track_list_menu_.get(),
                                playlist_picture_menu_.get(), text_bubble_menu_.get(),
                                card_menu_.get(), chat_list_menu_.get()}) {
        menu->set_command_routine(routine);
    }
}

void ClientMainWindow::on_chat_list_right_click(const ui::UiEvent&) {
    chat_list_menu_->popup(ui::cursor_position(), form_.get());
}

void ClientMainWindow::on_playlist_picture_right_click(const ui::UiEvent&) {
    playlist_picture_menu_->popup(ui::cursor_position(), form_.get());
}

bool ClientMainWindow::copy_picture_to_clipboard(std::string_view bytes) {
    return ui::set_clipboard_picture(bytes);
}

void ClientMainWindow::show_about_box() {
    ui::message_box("QuarvelClient V" + globals_.client_version + "\n局域网点歌系统的听众端",
                    "关于", ui::kBoxOk, form_.get());
}

void ClientMainWindow::copy_playlist_picture() {
    // Only a picture that really reached the clipboard is reported as copied.
    bool copied = copy_picture_to_clipboard(form_->picture(n::kPlaylistCover).image_bytes());
    ui::message_box(copied ? "复制成功！" : "复制失败！", {}, ui::kBoxOk, form_.get());
}

}  // namespace quarvel
