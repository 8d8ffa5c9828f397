#pragma once
// The link service on the main window: the user and request lists, the labels and controls that
// follow the service's state, and the clicks, the request and user menus and the edits that
// drive it.

#include "platform/ui/controls.h"
#include "server/core/link_service.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

class ServerLinkView {
  public:
    // Hands the group name and the interval the window read from sys.ini to the service, binds
    // the controls and the request and user menus, and shows the service.
    ServerLinkView(ServerMainWindow& window, LinkService& service);
    ServerLinkView(const ServerLinkView&) = delete;
    ServerLinkView& operator=(const ServerLinkView&) = delete;

    // ---- What changed, row by row ----
    void show_running(bool running);
    void show_online_count(int count);
    void user_joined(int row, const OnlineUser& user);
    void user_left(int row);
    void user_changed(int row, const OnlineUser& user);
    void request_added(int row, const SongRequest& request);
    void request_removed(int row);
    void request_moved_to_top(int row);
    void requests_cleared();
    void show_empty_queue_hint(bool shown);
    // The sound card could not be opened when the service started: the operator's box.
    void sound_card_failure();

    // Command routine of the request and user menus; only event 650 is handled.
    void handle_menu_command(const ui::UiEvent& event);
    // Right click on the user list or the request list: select the row, pop up its menu.
    void on_user_list_right_click(int row, int hit);
    void on_request_list_right_click(int row, int hit);

  private:
    void bind_controls();
    void show_users();
    void show_requests();
    void write_user_row(int row, const OnlineUser& user);
    void write_request_row(int row, const SongRequest& request);
    void show_request_count();
    void on_request_row_button(const ui::UiEvent& event);

    ServerMainWindow& window_;
    LinkService& service_;
    ui::SuperList users_;
    ui::SuperList requests_;
    ui::Edit group_name_;
    ui::Edit interval_;
};

}  // namespace quarvel
