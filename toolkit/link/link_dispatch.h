#pragma once
// The dispatch loop both programs' dispatchers run: a table of (message name -> handler) rows,
// tested in order, a message matching at most one. A handler says by its parameters what it
// takes of its message: the message alone (its payload), the message's named fields (a message
// with another field count than the catalogue's never reaches it), or the named fields where
// the count is the catalogue's and the message whatever its count. The fields are made and
// counted here, once the row is matched; no handler sees the bare texts.

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_fields.h"

namespace quarvel {

// One message as a dispatcher hands it to its handler.
struct ReceivedLinkMessage {
    std::string name;
    Bytes payload;
    std::chrono::steady_clock::time_point received{};  // when the link's thread read it
};

// Who may send a row's message.
enum class LinkSender {
    anyone,
    joined,  // only a sender that has joined
};

// What a row's handler takes of its message's fields.
enum class LinkRouteFields {
    none,       // the message alone: a relay has no fields made
    counted,    // the named fields; a message of another count is dropped
    any_count,  // LinkFieldsAnyCount: the named fields when counted, the message either way
};

// Whether a payload of more fields than any message has is dropped before its row looks at
// it (and so not relayed either), or left to the row like any other count.
enum class LinkOverlongFields { left_to_the_row, dropped };

// Makes into `texts` the fields of `payload` for a row that takes `how` of them, as the
// catalogue entry `kind` says (none for a message not made of fields): false when the message
// is dropped.
bool read_link_route_fields(const LinkMessageKind& kind, LinkRouteFields how,
                            LinkOverlongFields overlong, std::string_view payload,
                            std::vector<std::string>& texts);

namespace link_dispatch_detail {

// What a handler of each form takes, and the call that hands it over.
template <class Handler, class Target, class Message>
struct HandlerForm;

template <class Target, class Message>
struct HandlerForm<void (Target::*)(const Message&), Target, Message> {
    static constexpr LinkRouteFields how = LinkRouteFields::none;
    static constexpr bool takes_fields_of(std::string_view, LinkDirection) { return true; }
    template <auto Handler>
    static void call(Target& target, const Message& m, std::vector<std::string>&) {
        (target.*Handler)(m);
    }
};

template <class Target, class Message, LinkFields F>
struct HandlerForm<void (Target::*)(const Message&, const F&), Target, Message> {
    static constexpr LinkRouteFields how = LinkRouteFields::counted;
    static constexpr bool takes_fields_of(std::string_view name, LinkDirection direction) {
        return name == F::name && direction == F::direction;
    }
    template <auto Handler>
    static void call(Target& target, const Message& m, std::vector<std::string>& texts) {
        // Counted already: the message reached this row only with the catalogue's count.
        std::optional<F> fields;
        if (take_link_fields(texts, fields)) (target.*Handler)(m, *fields);
    }
};

template <class Target, class Message, LinkFields F>
struct HandlerForm<void (Target::*)(const Message&, const LinkFieldsAnyCount<F>&), Target,
                   Message> {
    static constexpr LinkRouteFields how = LinkRouteFields::any_count;
    static constexpr bool takes_fields_of(std::string_view name, LinkDirection direction) {
        return name == F::name && direction == F::direction;
    }
    template <auto Handler>
    static void call(Target& target, const Message& m, std::vector<std::string>& texts) {
        (target.*Handler)(m, LinkFieldsAnyCount<F>::take(texts));
    }
};

}  // namespace link_dispatch_detail

// A dispatcher's table for the messages that travel `Incoming`. `Message` is
// ReceivedLinkMessage or a type made from it.
template <LinkDirection Incoming, class Target, class Message = ReceivedLinkMessage>
class LinkDispatchTable {
  public:
    struct Route {
        std::string_view name;
        const LinkMessageKind* kind;
        LinkRouteFields fields;
        LinkSender sender;
        void (*handle)(Target&, const Message&, std::vector<std::string>& texts);
    };

    // The row that hands the message `name` to `Handler`. A name the catalogue has not for
    // this direction, or a handler that takes the fields of another message, does not compile.
    template <auto Handler>
    static consteval Route row(std::string_view name, LinkSender sender = LinkSender::anyone) {
        using Form = link_dispatch_detail::HandlerForm<decltype(Handler), Target, Message>;
        const std::size_t kind = link_message_kind_index(name, Incoming);
        if (kind == link_message_kinds().size())
            throw "the catalogue has no such message travelling this way";
        if (!Form::takes_fields_of(name, Incoming))
            throw "the handler takes the fields of another message";
        return Route{name, &link_message_kinds()[kind], Form::how, sender,
                     &Form::template call<Handler>};
    }

    LinkDispatchTable(LinkOverlongFields overlong, std::initializer_list<Route> routes)
        : overlong_(overlong), routes_(routes) {}

    static constexpr LinkDirection incoming() { return Incoming; }
    std::span<const Route> routes() const { return routes_; }

    // The row of that name; null when the program does not read it.
    const Route* find(std::string_view name) const {
        for (const Route& route : routes_) {
            if (route.name == name) return &route;
        }
        return nullptr;
    }

    // Makes into `texts` the fields `route` takes of `payload`: false when the message is
    // dropped for its fields.
    bool read_fields(const Route& route, std::string_view payload,
                     std::vector<std::string>& texts) const {
        return read_link_route_fields(*route.kind, route.fields, overlong_, payload, texts);
    }

    // Hands `m` to its row's handler on `target`. Dropped, in this order: a message no row
    // names; one whose row needs a join from a sender for which `joined()` says no; one whose
    // fields the row refuses; one that `admit(route, m, texts)` refuses once its fields are
    // made (no texts for a row that takes none). False when dropped.
    template <class Joined, class Admit>
    bool dispatch(Target& target, const Message& m, Joined&& joined, Admit&& admit) const {
        const Route* route = find(m.name);
        if (route == nullptr) return false;
        if (route->sender == LinkSender::joined && !joined()) return false;
        std::vector<std::string> texts;
        if (!read_fields(*route, m.payload, texts)) return false;
        if (!admit(*route, m, static_cast<const std::vector<std::string>&>(texts))) return false;
        route->handle(target, m, texts);
        return true;
    }

    // The same for a receiver whose one sender needs no join and whose rows ask nothing more.
    bool dispatch(Target& target, const Message& m) const {
        return dispatch(
            target, m, [] { return true; },
            [](const Route&, const Message&, const std::vector<std::string>&) { return true; });
    }

  private:
    LinkOverlongFields overlong_;
    std::vector<Route> routes_;
};

}  // namespace quarvel
