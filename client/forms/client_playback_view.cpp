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

namespace {

class WindowPlaybackView : public InStepView {
  public:
    explicit WindowPlaybackView(ClientMainWindow& window) : window_(window) {}
    void show_sound_switch(bool on) override {
        window_.form().button(n::kSoundSwitch).set_selection(on ? 1 : 0);
    }
    void show_warning_box(std::string_view text, std::string_view title) override {
        ui::message_box(text, title, ui::kBoxOk, &window_.form(), ui::kIconWarning);
    }
    void show_lyrics_title(const std::string& title) override {
        if (window_.hooks().lyrics.set_text) window_.hooks().lyrics.set_text(window_, title);
    }
    void log(const std::string& line) override {
        if (window_.options().log) window_.options().log(line);
    }

  private:
    ClientMainWindow& window_;
};

}  // namespace

void ClientPlaybackParts::attach(ClientMainWindow& window, ClientLinkParts& link) {
    if (playback_) return;
    view_ = std::make_unique<WindowPlaybackView>(window);
    playback_ = std::make_unique<InStepPlayback>(globals_, *link.link(), link.chat(), *view_,
                                                 poster_, options_);
    InStepPlayback* playback = playback_.get();
    window.form().bind(n::kSoundSwitch, ui::EventKind::Click,
                       [playback](const ui::UiEvent&) { playback->toggle_sound(); });
}

std::shared_ptr<ClientPlaybackParts> add_in_step_playback_hooks(
    ClientHooks& hooks, ClientGlobals& globals, std::shared_ptr<ClientLinkParts> link_parts,
    WindowPoster poster, InStepOptions options) {
    auto parts = std::make_shared<ClientPlaybackParts>(globals, std::move(link_parts),
                                                       std::move(poster), std::move(options));
    hooks.link_attached = [parts](ClientMainWindow& w, ClientLinkParts& link) {
        parts->attach(w, link);
    };
    return parts;
}

}  // namespace quarvel
