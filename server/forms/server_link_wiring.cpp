#include "server/forms/server_link_wiring.h"

#include <utility>

namespace quarvel {

std::unique_ptr<LinkService> attach_link_service(ServerMainWindow& window, WindowPoster poster,
                                                 LinkServiceHooks hooks, LinkOptions link_options) {
    if (!hooks.exit_program) hooks.exit_program = [&window] { window.close_main_window(); };
    LinkServiceEnv env{
        .form = window.form(),
        .globals = window.globals(),
        .log = [&window](std::string_view line) { window.log(line); },
        .poster = std::move(poster),
        .link_options = std::move(link_options),
        .request_menu = &window.request_menu(),
        .user_menu = &window.user_menu(),
        .tray_menu = &window.tray_menu(),
        .task_menu = &window.task_menu(),
        .hooks = std::move(hooks),
    };
    auto service = std::make_unique<LinkService>(std::move(env));
    LinkService* s = service.get();
    ServerHooks& h = window.hooks();
    h.toggle_server = [s](ServerMainWindow&) { s->toggle_server(); };
    h.menu_command = [s](ServerMainWindow&, const ui::UiEvent& event) {
        s->forward_menu_command(event);
    };
    h.stop_link_service = [s](ServerMainWindow&) { s->stop_link(); };
    if (!h.player_state && s->env().hooks.player.state) {
        h.player_state = [s](ServerMainWindow&) { return s->env().hooks.player.state(); };
    }
    s->bind_controls();
    return service;
}

}  // namespace quarvel
