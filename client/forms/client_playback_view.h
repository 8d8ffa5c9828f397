#pragma once
// In-step playback in the main window: the sound switch's click and state, its failure box,
// and the song title the desktop lyrics show. The core is made when the link is attached and
// lives as long as the window's hooks.

#include <memory>

#include "base/window_thread.h"
#include "client/core/client_globals.h"
#include "client/core/playback/in_step_playback.h"
#include "client/forms/client_hooks.h"

namespace quarvel {

class ClientLinkParts;

class ClientPlaybackParts {
  public:
    // Holds the link's parts, so the link outlives the core that plays for it.
    ClientPlaybackParts(ClientGlobals& globals, std::shared_ptr<ClientLinkParts> link_parts,
                        WindowPoster poster, InStepOptions options = {});
    ~ClientPlaybackParts();
    ClientPlaybackParts(const ClientPlaybackParts&) = delete;
    ClientPlaybackParts& operator=(const ClientPlaybackParts&) = delete;

    // Makes the core for the window's link and binds the sound switch.
    void attach(ClientMainWindow& window, ClientLinkParts& link);
    InStepPlayback* playback() { return playback_.get(); }

  private:
    ClientGlobals& globals_;
    std::shared_ptr<ClientLinkParts> link_parts_;
    WindowPoster poster_;
    InStepOptions options_;
    std::unique_ptr<InStepView> view_;
    std::unique_ptr<InStepPlayback> playback_;
};

// Fills link_attached. `link_parts` are those add_client_link_hooks returned. Returns the parts
// the hook shares (for tests).
std::shared_ptr<ClientPlaybackParts> add_in_step_playback_hooks(
    ClientHooks& hooks, ClientGlobals& globals, std::shared_ptr<ClientLinkParts> link_parts,
    WindowPoster poster, InStepOptions options = {});

}  // namespace quarvel
