#include "client/forms/client_link_controls.h"

#include "client/core/link/client_link.h"
#include "client/core/link/comment_clock.h"
#include "client/core/text_values.h"
#include "client/forms/client_link_view.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"

namespace quarvel {

namespace n = main_names;

ClientLinkControls::ClientLinkControls(ClientMainWindow& window, ClientLinkView& view,
                                       ClientLink& link, CommentClock& comments)
    : window_(window), view_(view), link_(link), comments_(comments) {
    bind_controls();
}

void ClientLinkControls::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    ui::FormWindow& form = window_.form();
    const ui::Binding table[] = {
        {n::kConnect, EventKind::Click, [this](const UiEvent&) { toggle_server_connection(); }},
        {n::kNickname, EventKind::Changed,
         [this](const UiEvent&) {
             link_.send_name_change(window_.form().edit(n::kNickname).text());
         }},
        {n::kSkip, EventKind::Click, [this](const UiEvent&) { link_.request_skip_song(); }},
        {n::kCommentClock, EventKind::Tick,
         [this](const UiEvent&) { comments_.show_due_comments(); }},
    };
    form.bind(table);
}

void ClientLinkControls::start() {
    link_.set_nickname(window_.form().edit(n::kNickname).text());
    view_.show_connection(link_.connection(), link_.sound_switch_shown());
}

ClientLinkControls::ServerAddress ClientLinkControls::take_panel_address() {
    ui::FormWindow& f = window_.form();
    link_.set_nickname(f.edit(n::kNickname).text());
    return {text_to_int(f.edit(n::kServerPort).text()), f.edit(n::kServerAddress).text()};
}

void ClientLinkControls::toggle_server_connection() {
    const ServerAddress server = take_panel_address();
    link_.toggle_server_connection(server.port, server.address);
}

void ClientLinkControls::connect_at_start() {
    const ServerAddress server = take_panel_address();
    link_.connect_to_server(server.port, server.address);
}

}  // namespace quarvel
