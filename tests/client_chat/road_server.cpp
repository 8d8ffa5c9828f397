/*
 * Runs the real server's LinkService for the chat tests, built on a quiet view and no player, and
 * turns its server on in the constructor. Tests then ask it for its port and account state, queue
 * song requests and kick users through it. Impl owns everything; the destructor releases the
 * service first.
 */
#include "tests/client_chat/road_server.h"

#include <algorithm>
#include <vector>

#include "server/core/link_service.h"
#include "server/core/server_globals.h"
#include "tests/fakes/wire_bytes.h"
#include "tests/server/quiet_view.h"

namespace quarvel::testing {

struct RoadServer::Impl {
    ServerGlobals globals;
    QuietView view;
    NoPlayer player;
    std::unique_ptr<LinkService> service;
    // Counts requests added; the pre-incremented value fills SongRequest's fourth field, so the
    // first request gets "1" and the next "2".
    int songs = 0;
};

RoadServer::RoadServer(WindowPoster poster, std::string group_name, std::string interval)
    : impl_(std::make_unique<Impl>()) {
    // port() reads the port back from the running server rather than from these globals, so tests
    // ask for it only after construction.
    impl_->globals.port = 0;
    // No player: nothing plays, and the service starts at once.
    impl_->service =
        std::make_unique<LinkService>(impl_->globals, impl_->view, impl_->player, std::move(poster),
                                      testing::loopback_link_options());
    impl_->service->set_group_name(std::move(group_name));
    impl_->service->set_request_interval(std::move(interval));
    impl_->service->toggle_server();
}

RoadServer::~RoadServer() {
    impl_->service.reset();
}

int RoadServer::port() const {
    return impl_->service->server().port();
}

std::string RoadServer::account_state() const {
    return impl_->globals.account.state;
}

void RoadServer::add_request(std::string song, std::string requester) {
    impl_->service->add_request(
        SongRequest{std::move(song), "", std::move(requester), std::to_string(++impl_->songs)});
}

bool RoadServer::kick(const std::string& nickname) {
    const std::vector<std::string> names = impl_->service->users().names();
    const auto at = std::find(names.begin(), names.end(), nickname);
    if (at == names.end()) return false;
    // kick_user takes a row index, here the position of the first matching entry in names(), so
    // with duplicate nicknames the first row is kicked.
    impl_->service->kick_user(static_cast<int>(at - names.begin()));
    return true;
}

}  // namespace quarvel::testing
