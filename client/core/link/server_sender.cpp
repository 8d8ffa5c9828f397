#include "client/core/link/server_sender.h"

#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace quarvel {

bool ServerSender::send(std::string_view name, std::string_view payload) {
    const Bytes message = build_link_message(name, payload);
    return !message.empty() && link_client_.send(message);
}

bool ServerSender::send_message(std::string_view message) {
    return !message.empty() && link_client_.send(message);
}

}  // namespace quarvel
