#pragma once
// The server's side of the link: starting and stopping the service from the operator's
// button, the handler of every client event, the online users, the broadcasts to every user,
// the operator's actions on users and the request queue's menu and row events.
//
// Threading: the LinkServer's thread does socket I/O and framing only and posts each event to
// the window thread, where dispatch_client_message handles them one at a time in arrival
// order. Everything here therefore runs on the window thread, alongside the operator's
// actions and the clocks, so the lists, labels and player are never touched by two threads
// and no lock is needed: the window thread's single-threadedness is the critical section.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"
#include "server/core/link_service_env.h"
#include "server/core/request_queue.h"
#include "toolkit/link/link_server.h"

namespace quarvel {

inline constexpr std::string_view kStartButton = "启动服务";
inline constexpr std::string_view kClientSkipSwitch = "滑动按钮EX1";
inline constexpr std::string_view kGroupNameEdit = "编辑框2";
inline constexpr std::string_view kRequestIntervalEdit = "编辑框EX_时间间隔";
inline constexpr std::string_view kSaveIntervalButton = "保存";
inline constexpr std::string_view kOnlineCountLabel = "标签EX_内容5";
inline constexpr std::string_view kSkipNoticeLabel = "标签EX_内容6";

class LinkService {
  public:
    explicit LinkService(LinkServiceEnv env);
    ~LinkService();
    LinkService(const LinkService&) = delete;
    LinkService& operator=(const LinkService&) = delete;

    // Binds the service's handlers to the window's controls (the list, menu, switch, edit
    // and 保存 events). The start button and the menus reach it through the window's hooks.
    void bind_controls();
    // The (control, event, handler) table bind_controls installs.
    std::vector<ui::Binding> bindings();

    // Click of 启动服务: flips the button and starts or stops the service.
    void toggle_server();
    // Stops the link when it runs (window close); lists stay as they are.
    void stop_link();

    void server_link_callback(const LinkServerEvent& event);
    void dispatch_client_message(const LinkServerEvent& event);

    void broadcast_online_users();
    void broadcast_request_list();
    void broadcast_group_name();
    void apply_request_interval();
    void on_client_skip_switch(int state);
    void on_user_list_right_click(int row, int button);

    // Command routine of every pop-up menu; only event 650 is handled.
    void handle_server_menu_command(const ui::UiEvent& event, int item);
    void forward_menu_command(const ui::UiEvent& event);

    RequestQueue& requests() { return requests_; }
    LinkServer& server() { return *server_; }
    LinkServiceEnv& env() { return env_; }

  private:
    ui::SuperList users() const;
    void log(std::string_view line);
    // One send per user row, first row first.
    void send_to_every_user(std::string_view name, std::string_view payload);
    void send_message_to_every_user(std::string_view message);
    void send_to(LinkHandle handle, std::string_view name, std::string_view payload);
    bool has_joined(LinkHandle handle) const;
    bool song_is_playing() const;
    std::string user_count_text() const;
    void set_running_controls(bool running);

    void handle_leave(LinkHandle handle);
    void handle_join(LinkHandle handle, std::string_view payload);
    void handle_client_skip(std::string_view payload);
    void kick_selected_user();
    void set_selected_user_status(std::string_view message, std::string_view status);

    LinkServiceEnv env_;
    std::unique_ptr<LinkServer> server_;
    RequestQueue requests_;
};

}  // namespace quarvel
