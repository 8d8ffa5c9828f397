#pragma once
// What goes to the server, and the nickname it goes under: the one way out for every core that
// sends (the chat, in-step playback, the song requests, the link's own messages). It is made
// before all of them and before the link that dispatches what comes back, so sending needs
// nothing that is made later. Window thread only.

#include <string>
#include <string_view>

namespace quarvel {

class LinkClient;

class ServerSender {
  public:
    explicit ServerSender(LinkClient& link_client) : link_client_(link_client) {}
    ServerSender(const ServerSender&) = delete;
    ServerSender& operator=(const ServerSender&) = delete;

    // One message over the link; false when it did not go out (not connected, among others).
    bool send(std::string_view name, std::string_view payload);
    // A message built already (the request gate's 点播歌曲); false when it did not go out.
    bool send_message(std::string_view message);

    // The nickname edit's text, as it stands.
    const std::string& nickname() const { return nickname_; }
    void set_nickname(std::string nickname) { nickname_ = std::move(nickname); }

  private:
    LinkClient& link_client_;
    std::string nickname_;
};

}  // namespace quarvel
