// The main window's side of in-step playback.
#include "client/forms/client_playback_view.h"

#include <utility>

#include "client/forms/client_link_view.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/message_box.h"

namespace quarvel {

namespace n = main_names;

ClientPlaybackParts::ClientPlaybackParts(ClientGlobals& globals,
                                         std::shared_ptr<ClientLinkParts> link_parts,
                                         WindowPoster poster, InStepOptions options)
    : globals_(globals),
      link_parts_(std::move(link_parts)),
      poster_(std::move(poster)),
      options_(std::move(options)) {}

ClientPlaybackParts::~ClientPlaybackParts() {
    // Before the link's parts, which the core refers to.
    playback_.reset();
}

void ClientPlaybackParts::attach(ClientMainWindow& window, ClientLink& link) {
    if (playback_) return;
    InStepHooks hooks;
    ui::FormWindow* form = &window.form();
    hooks.show_sound_switch = [form](bool on) {
        form->button(n::kSoundSwitch).set_selection(on ? 1 : 0);
    };
    hooks.show_warning_box = [form](std::string_view text, std::string_view title) {
        ui::message_box(text, title, ui::kBoxOk, form, ui::kIconWarning);
    };
    ClientMainWindow* w = &window;
    hooks.show_lyrics_title = [w](const std::string& title) {
        if (w->hooks().lyrics.set_text) w->hooks().lyrics.set_text(*w, title);
    };
    hooks.log = [w](const std::string& line) {
        if (w->options().log) w->options().log(line);
    };
    playback_ =
        std::make_unique<InStepPlayback>(globals_, link, poster_, std::move(hooks), options_);
    InStepPlayback* playback = playback_.get();
    form->bind(n::kSoundSwitch, ui::EventKind::Click,
               [playback](const ui::UiEvent&) { playback->toggle_sound(); });
}

std::shared_ptr<ClientPlaybackParts> add_in_step_playback_hooks(
    ClientHooks& hooks, ClientGlobals& globals, std::shared_ptr<ClientLinkParts> link_parts,
    WindowPoster poster, InStepOptions options) {
    auto parts = std::make_shared<ClientPlaybackParts>(globals, std::move(link_parts),
                                                       std::move(poster), std::move(options));
    hooks.link_attached = [parts](ClientMainWindow& w, ClientLink& link) {
        parts->attach(w, link);
    };
    return parts;
}

}  // namespace quarvel
