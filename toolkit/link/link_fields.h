#pragma once
// The fields of every message made of fields, named, once for both programs: the side that
// receives a message gets one of these, made where its dispatcher matched the message and
// counted it against the catalogue, never the bare list of texts. Each is the catalogue's
// message (name and direction) over a shape of one text per field, in payload order; the
// catalogue's field count and the shape's cannot differ, or this header does not compile.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/link/link_catalogue.h"

namespace quarvel {

// ---- Shapes --------------------------------------------------------------------------------

// Who asks for which song, or whose request now plays.
struct LinkSongShape {
    std::string requester;
    std::string song_id;
};

// A chat card or a comment: who, with which picture, and what.
struct LinkCardShape {
    std::string avatar_url;
    std::string nickname;
    std::string content;  // the text, a picture's Base64, an emoticon's URL, a comment
};

struct LinkJoinShape {
    std::string nickname;
    std::string address;  // the client's own IPv4 address text
};

struct LinkLoginStateShape {
    std::string state;  // "未登录" or "已登录"
    std::string vip_type;
};

struct LinkGroupShape {
    std::string group_name;
    std::string user_count;  // the number of user rows, as decimal text
};

// ---- The messages ----------------------------------------------------------------------------

// One message of the catalogue with the fields of `Shape`.
template <const std::string_view& Name, LinkDirection Direction, class Shape>
struct LinkMessageFields : Shape {
    using shape = Shape;
    static constexpr std::string_view name = Name;
    static constexpr LinkDirection direction = Direction;

    LinkMessageFields() = default;
    // Made in place from its texts, in payload order: one for each field of the shape.
    template <class... Texts>
    explicit LinkMessageFields(std::in_place_t, Texts&&... texts)
        : Shape{std::forward<Texts>(texts)...} {}
};

namespace link_fields_detail {
namespace n = link_name;
constexpr LinkDirection kToServer = LinkDirection::to_server;
constexpr LinkDirection kToClient = LinkDirection::to_client;
}  // namespace link_fields_detail

using UserJoinFields =
    LinkMessageFields<link_name::kUserJoin, link_fields_detail::kToServer, LinkJoinShape>;
using RequestSongFields =
    LinkMessageFields<link_name::kRequestSong, link_fields_detail::kToServer, LinkSongShape>;
using SendTextFields =
    LinkMessageFields<link_name::kSendText, link_fields_detail::kToServer, LinkCardShape>;
using SendPictureFields =
    LinkMessageFields<link_name::kSendPicture, link_fields_detail::kToServer, LinkCardShape>;
using SendEmoticonFields =
    LinkMessageFields<link_name::kSendEmoticon, link_fields_detail::kToServer, LinkCardShape>;
using SendAnimatedEmoticonFields = LinkMessageFields<link_name::kSendAnimatedEmoticon,
                                                     link_fields_detail::kToServer, LinkCardShape>;

using FirstFetchFields =
    LinkMessageFields<link_name::kFirstFetch, link_fields_detail::kToClient, LinkSongShape>;
using SystemRandomFields =
    LinkMessageFields<link_name::kSystemRandom, link_fields_detail::kToClient, LinkSongShape>;
using SongStartedFields =
    LinkMessageFields<link_name::kSongStarted, link_fields_detail::kToClient, LinkSongShape>;
using SongCommentFields =
    LinkMessageFields<link_name::kSongComment, link_fields_detail::kToClient, LinkCardShape>;
using FloorCommentFields =
    LinkMessageFields<link_name::kFloorComment, link_fields_detail::kToClient, LinkCardShape>;
using LoginStateFields =
    LinkMessageFields<link_name::kLoginState, link_fields_detail::kToClient, LinkLoginStateShape>;
using GroupNameAndCountFields =
    LinkMessageFields<link_name::kGroupNameAndCount, link_fields_detail::kToClient, LinkGroupShape>;
using ReceivedTextFields =
    LinkMessageFields<link_name::kReceivedText, link_fields_detail::kToClient, LinkCardShape>;
using ReceivedPictureFields =
    LinkMessageFields<link_name::kReceivedPicture, link_fields_detail::kToClient, LinkCardShape>;
using ReceivedAnimatedEmoticonFields =
    LinkMessageFields<link_name::kReceivedAnimatedEmoticon, link_fields_detail::kToClient,
                      LinkCardShape>;
using ReceivedEmoticonFields =
    LinkMessageFields<link_name::kReceivedEmoticon, link_fields_detail::kToClient, LinkCardShape>;

// Every message above, for the checks that each message made of fields has its one.
template <class... F>
struct LinkFieldsList {};
using AllLinkMessageFields =
    LinkFieldsList<UserJoinFields, RequestSongFields, SendTextFields, SendPictureFields,
                   SendEmoticonFields, SendAnimatedEmoticonFields, FirstFetchFields,
                   SystemRandomFields, SongStartedFields, SongCommentFields, FloorCommentFields,
                   LoginStateFields, GroupNameAndCountFields, ReceivedTextFields,
                   ReceivedPictureFields, ReceivedAnimatedEmoticonFields, ReceivedEmoticonFields>;

// ---- Held to the catalogue -----------------------------------------------------------------

// The catalogue's field count of F's message; 0 when the catalogue has no such message made of
// fields.
template <class F>
constexpr std::size_t link_field_count() {
    const std::size_t i = link_message_kind_index(F::name, F::direction);
    if (i == link_message_kinds().size()) return 0;
    const LinkMessageKind& kind = link_message_kinds()[i];
    return kind.shape == LinkPayloadShape::fields ? static_cast<std::size_t>(kind.field_count) : 0;
}

// A message's fields as the catalogue has them: a message made of fields, and a shape of as
// many texts as the catalogue counts, nothing else beside them.
template <class F>
concept LinkFields = std::is_aggregate_v<typename F::shape> &&
    std::is_base_of_v<typename F::shape, F> && link_field_count<F>()
> 0 && sizeof(F) == link_field_count<F>() * sizeof(std::string);

template <class... F>
constexpr bool all_link_fields(LinkFieldsList<F...>) {
    return (LinkFields<F> && ...);
}
static_assert(all_link_fields(AllLinkMessageFields{}),
              "a message's fields differ from what the catalogue says of it");

namespace link_fields_detail {
template <class F, std::size_t... I>
void emplace(std::optional<F>& out, std::vector<std::string>& texts, std::index_sequence<I...>) {
    out.emplace(std::in_place, std::move(texts[I])...);
}
}  // namespace link_fields_detail

// F made in `out` of exactly its count of texts, moved out of `texts`; false, and `out` left
// as it was, for another count.
template <LinkFields F>
bool take_link_fields(std::vector<std::string>& texts, std::optional<F>& out) {
    constexpr std::size_t count = link_field_count<F>();
    if (texts.size() != count) return false;
    link_fields_detail::emplace(out, texts, std::make_index_sequence<count>{});
    return true;
}

// The same as a value: nothing for another count.
template <LinkFields F>
std::optional<F> take_link_fields(std::vector<std::string>& texts) {
    std::optional<F> out;
    take_link_fields(texts, out);
    return out;
}

// What a handler that takes its message at any field count gets: the named fields when the
// count is the catalogue's, and the first text whatever the count (a join is still named by it).
template <LinkFields F>
struct LinkFieldsAnyCount {
    std::optional<F> counted;
    // The first text of a message of another count; none when it has no text at all.
    std::optional<std::string> first_of_other_count;

    // The first field: the counted fields' first, or the first text of another count; null
    // when the payload holds no text.
    const std::string* first() const {
        if (counted) return &first_member(*counted);
        return first_of_other_count ? &*first_of_other_count : nullptr;
    }

    static LinkFieldsAnyCount take(std::vector<std::string>& texts) {
        LinkFieldsAnyCount out;
        if (!take_link_fields(texts, out.counted) && !texts.empty())
            out.first_of_other_count = std::move(texts.front());
        return out;
    }

  private:
    static const std::string& first_member(const typename F::shape& shape) {
        constexpr std::size_t count = link_field_count<F>();
        static_assert(count >= 1 && count <= 3, "a message has one to three fields");
        if constexpr (count == 1) {
            [[maybe_unused]] const auto& [a] = shape;
            return a;
        } else if constexpr (count == 2) {
            [[maybe_unused]] const auto& [a, b] = shape;
            return a;
        } else {
            [[maybe_unused]] const auto& [a, b, c] = shape;
            return a;
        }
    }
};

}  // namespace quarvel
