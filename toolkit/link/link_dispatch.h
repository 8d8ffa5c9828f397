#pragma once
// The dispatch loop both programs' dispatchers run: a table of (message name -> handler) rows,
// tested in order, a message matching at most one. The message catalogue says which messages
// carry fields and how many of them a receiver acts on; a row says only what its handler asks
// of them.

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {

// One message as a dispatcher hands it to its handler.
struct ReceivedLinkMessage {
    std::string name;
    Bytes payload;
    std::vector<std::string> fields;  // the payload's text fields, for messages made of fields
    bool counted = false;             // the field count is the catalogue's
    std::chrono::steady_clock::time_point received{};  // when the link's thread read it
};

// What a row asks of a message before its handler runs.
struct LinkRouteGate {
    // A payload with another field count than the catalogue's is dropped.
    bool needs_count = false;
    // Only a sender that has joined may send it.
    bool needs_join = false;
    // The handler reads the fields; one that only relays the payload has none made.
    bool reads_fields = true;
};

// Whether a payload of more fields than any message has is dropped before its row looks at
// it (and so not relayed either), or left to the row like any other count.
enum class LinkOverlongFields { left_to_the_row, dropped };

// Makes the fields of `m` for a row with `gate`, as the catalogue entry `kind` (null: none)
// says: false when the message is dropped.
bool read_link_route_fields(const LinkMessageKind* kind, const LinkRouteGate& gate,
                            LinkOverlongFields overlong, ReceivedLinkMessage& m);

// A dispatcher's table for the messages that travel in one direction. `Message` is
// ReceivedLinkMessage or a type made from it.
template <class Target, class Message = ReceivedLinkMessage>
class LinkDispatchTable {
  public:
    struct Route {
        std::string_view name;
        void (Target::*handler)(const Message&);
        LinkRouteGate gate;
    };

    LinkDispatchTable(LinkDirection incoming, LinkOverlongFields overlong,
                      std::initializer_list<Route> routes)
        : incoming_(incoming), overlong_(overlong), routes_(routes) {}

    LinkDirection incoming() const { return incoming_; }
    std::span<const Route> routes() const { return routes_; }

    // The row of that name; null when the program does not read it.
    const Route* find(std::string_view name) const {
        for (const Route& route : routes_) {
            if (route.name == name) return &route;
        }
        return nullptr;
    }

    // Hands `m` to its row's handler on `target`. Dropped, in this order: a message no row
    // names; one whose row needs a join from a sender for which `joined()` says no; one whose
    // fields the row's gate refuses; one that `admit(route, m)` refuses once its fields are
    // made. False when dropped.
    template <class Joined, class Admit>
    bool dispatch(Target& target, Message& m, Joined&& joined, Admit&& admit) const {
        const Route* route = find(m.name);
        if (route == nullptr) return false;
        if (route->gate.needs_join && !joined()) return false;
        if (!read_link_route_fields(find_link_message_kind(m.name, incoming_), route->gate,
                                    overlong_, m))
            return false;
        if (!admit(*route, static_cast<const Message&>(m))) return false;
        (target.*route->handler)(m);
        return true;
    }

    // The same for a receiver whose one sender needs no join and whose rows ask nothing more.
    bool dispatch(Target& target, Message& m) const {
        return dispatch(
            target, m, [] { return true; }, [](const Route&, const Message&) { return true; });
    }

  private:
    LinkDirection incoming_;
    LinkOverlongFields overlong_;
    std::vector<Route> routes_;
};

}  // namespace quarvel
