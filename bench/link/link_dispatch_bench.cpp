// The dispatch of typical link messages on the window thread: from a message taken off the
// wire (name and payload apart) to its handler holding the message's fields, through tables of
// the rows both programs have, in their order. The handlers only touch what they get, so the
// figure is the dispatch itself: the row found, the fields made, counted and handed over.
// Prints nanoseconds per message for each kind.
//
//   link_dispatch_bench [messages per kind=1000000] [kind: the message name, all if none]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/link/link_dispatch.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;
namespace n = link_name;

std::size_t g_sink = 0;  // keeps the work from being optimised away

// Every handler adds the sizes of what it receives to g_sink, so the fields the dispatch made are
// read and cannot be skipped.
struct Receiver {
    void message(const ReceivedLinkMessage& m) { g_sink += m.payload.size(); }
    // first() is tested before use, since it can be null; the join handler only counts what it
    // points to.
    void join(const ReceivedLinkMessage&, const LinkFieldsAnyCount<UserJoinFields>& f) {
        if (f.first()) g_sink += f.first()->size();
    }
    void request(const ReceivedLinkMessage&, const RequestSongFields& f) {
        g_sink += f.requester.size() + f.song_id.size();
    }
    // The field sizes are added only when `counted` is set, while the raw payload size is always
    // added. This way a message whose fields were not counted still does comparable work.
    void text(const ReceivedLinkMessage& m, const LinkFieldsAnyCount<SendTextFields>& f) {
        if (f.counted) g_sink += f.counted->nickname.size() + f.counted->content.size();
        g_sink += m.payload.size();
    }
    void emoticon(const ReceivedLinkMessage& m, const LinkFieldsAnyCount<SendEmoticonFields>& f) {
        if (f.counted) g_sink += f.counted->nickname.size();
        g_sink += m.payload.size();
    }
    void animated(const ReceivedLinkMessage& m,
                  const LinkFieldsAnyCount<SendAnimatedEmoticonFields>& f) {
        if (f.counted) g_sink += f.counted->nickname.size();
        g_sink += m.payload.size();
    }
    void song_started(const ReceivedLinkMessage&, const SongStartedFields& f) {
        g_sink += f.requester.size() + f.song_id.size();
    }
    void received_text(const ReceivedLinkMessage&, const ReceivedTextFields& f) {
        g_sink += f.avatar_url.size() + f.nickname.size() + f.content.size();
    }
};

using ServerTable = LinkDispatchTable<LinkDirection::to_server, Receiver>;
using ClientTable = LinkDispatchTable<LinkDirection::to_client, Receiver>;

// Built once, on first call, as a function-local static, so the table's construction is outside
// every timed round.
const ServerTable& server_table() {
    using R = Receiver;
    using T = ServerTable;
    constexpr LinkSender joined = LinkSender::joined;
    // The server table is built with LinkOverlongFields::dropped, while the client table uses
    // left_to_the_row. The rows passed `joined` as their second argument carry LinkSender::joined.
    static const ServerTable table(LinkOverlongFields::dropped,
                                   {
                                       T::row<&R::join>(n::kUserJoin),
                                       T::row<&R::message>(n::kGetPlayPosition),
                                       T::row<&R::request>(n::kRequestSong, joined),
                                       T::row<&R::message>(n::kNameChange, joined),
                                       T::row<&R::message>(n::kClientSkip, joined),
                                       T::row<&R::text>(n::kSendText, joined),
                                       T::row<&R::message>(n::kSendPicture, joined),
                                       T::row<&R::emoticon>(n::kSendEmoticon, joined),
                                       T::row<&R::animated>(n::kSendAnimatedEmoticon, joined),
                                       T::row<&R::message>(n::kChatTime),
                                   });
    return table;
}

// The client's rows up to the ones measured, in its order: a message is found by its place.
const ClientTable& client_table() {
    using R = Receiver;
    using T = ClientTable;
    // Holds 30 rows in this order. kReceivedText is last, so its message is found after all the
    // others, and kSongTime is near the end.
    static const ClientTable table(
        LinkOverlongFields::left_to_the_row,
        {
            T::row<&R::message>(n::kFirstFetch),        T::row<&R::message>(n::kSystemRandom),
            T::row<&R::song_started>(n::kSongStarted),  T::row<&R::message>(n::kSongComment),
            T::row<&R::message>(n::kFloorComment),      T::row<&R::message>(n::kPlayPosition),
            T::row<&R::message>(n::kPlayPositionMoved), T::row<&R::message>(n::kPauseSong),
            T::row<&R::message>(n::kResumeSong),        T::row<&R::message>(n::kLoginState),
            T::row<&R::message>(n::kWhoJoined),         T::row<&R::message>(n::kWhoLeft),
            T::row<&R::message>(n::kLyricLine),         T::row<&R::message>(n::kRequestsForbidden),
            T::row<&R::message>(n::kRequestsAllowed),   T::row<&R::message>(n::kUninstall),
            T::row<&R::message>(n::kSkipNotice),        T::row<&R::message>(n::kSkipAllowed),
            T::row<&R::message>(n::kSkipForbidden),     T::row<&R::message>(n::kSkipButtonShown),
            T::row<&R::message>(n::kRequestInterval),   T::row<&R::message>(n::kFewRequestsLeft),
            T::row<&R::message>(n::kSongProgress),      T::row<&R::message>(n::kChatTimeRelay),
            T::row<&R::message>(n::kSongTime),          T::row<&R::message>(n::kOnlineUsers),
            T::row<&R::message>(n::kRequestList),       T::row<&R::message>(n::kRequestListEmpty),
            T::row<&R::message>(n::kGroupNameAndCount), T::row<&R::received_text>(n::kReceivedText),
        });
    return table;
}

// to_server chooses which table dispatches the kind. `what` is only the printed label.
struct Kind {
    const char* what;
    bool to_server;
    std::string_view name;
    Bytes payload;
};

// Times `count` dispatches of one message to `table` and returns nanoseconds per message.
template <class Table>
double ns_per_message(const Table& table, const Kind& kind, long count) {
    Receiver r;
    ReceivedLinkMessage m;
    // The message is filled once before the rounds, so copying its name and payload is never
    // timed.
    m.name = std::string(kind.name);
    m.payload = kind.payload;
    // Both callables always answer true, so every dispatch in this benchmark passes the joined and
    // admit checks for every row.
    const auto joined = [] { return true; };
    const auto admit = [](const auto&...) { return true; };
    // The best of five rounds: what the dispatch costs, not what the machine's other work does.
    double best = 1e300;
    // Each round's per-message time is compared and the least kept. For example, 1,000,000
    // dispatches in 45 ms give 45 ns, which replaces an earlier 52 ns.
    for (int round = 0; round < 5; ++round) {
        const auto from = Clock::now();
        for (long i = 0; i < count; ++i) table.dispatch(r, m, joined, admit);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - from).count();
        best = std::min(best, ns / static_cast<double>(count));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 1,000,000 messages per kind.
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    // kSendText appears twice, with three fields and with two, so the two field counts are timed
    // apart. The server kinds come before the client kinds.
    const Kind kinds[] = {
        {"用户加入 (2 fields)", true, n::kUserJoin, link_fields_payload({"小明", "192.168.1.23"})},
        {"点播歌曲 (2 fields)", true, n::kRequestSong, link_fields_payload({"小明", "1901371647"})},
        {"发送信息 (3 fields)", true, n::kSendText,
         link_fields_payload(
             {"http://127.0.0.1/avatar/42.png", "小明", "今天这首歌真好听，再来一首"})},
        {"发送信息 (2 fields)", true, n::kSendText, link_fields_payload({"小明", "短"})},
        {"姓名变更 (text)", true, n::kNameChange, link_text_payload("新的名字")},
        {"聊天时间 (text)", true, n::kChatTime, link_text_payload("600")},
        {"歌曲播放 (2 fields)", false, n::kSongStarted,
         link_fields_payload({"小明", "1901371647"})},
        {"收到信息 (3 fields)", false, n::kReceivedText,
         link_fields_payload(
             {"http://127.0.0.1/avatar/42.png", "小明", "今天这首歌真好听，再来一首"})},
        {"歌曲时间 (text)", false, n::kSongTime, link_text_payload("01:23 | 04:56")},
    };
    std::printf("%-24s %12s\n", "message", "ns/message");
    // When a name is given, only the kinds whose name equals it run. A name that matches none
    // prints only the header and the sink.
    const std::string_view only = argc > 2 ? std::string_view(argv[2]) : std::string_view();
    for (const Kind& kind : kinds) {
        if (!only.empty() && kind.name != only) continue;
        const double ns = kind.to_server ? ns_per_message(server_table(), kind, count)
                                         : ns_per_message(client_table(), kind, count);
        std::printf("%-24s %12.1f\n", kind.what, ns);
    }
    // Printing the sink makes the sums depend on every handler call.
    std::printf("(sink %zu)\n", g_sink);
    return 0;
}
