#pragma once
// What the tests of the client's link core share: a measurer with fixed sizes, a view that
// records what it was told, the link side's objects wired as the program wires them (with the
// follower of the song messages a test makes), a settable local time, and a link core on a test
// window queue with manual clocks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/chat/bubble_measure.h"
#include "client/core/client_globals.h"
#include "client/core/link/client_chat.h"
#include "client/core/link/client_link.h"
#include "client/core/link/comment_clock.h"
#include "client/core/link/now_playing_labels.h"
#include "client/core/link/playback_follower.h"
#include "client/core/link/server_room.h"
#include "client/core/link/server_sender.h"
#include "platform/runtime/clock.h"
#include "tests/fakes/window_queue.h"
#include "toolkit/link/link_message.h"

namespace quarvel::testing {

// Every character (UTF-8 code point) is 10 pixels wide and every line 20 high, as the layout's
// own font measured its lines; sizes set for a text win.
class FixedMeasurer : public TextMeasurer {
  public:
    TextSize measure(std::string_view text, int) const override {
        for (const auto& [t, size] : fixed) {
            if (t == text) return size;
        }
        int widest = 0, width = 0, lines = text.empty() ? 0 : 1;
        for (unsigned char c : text) {
            if (c == '\n') {
                ++lines;
                width = 0;
            } else if ((c & 0xc0) != 0x80) {
                width += 10;
            }
            widest = std::max(widest, width);
        }
        return {widest, lines * 20};
    }
    std::vector<std::pair<std::string, TextSize>> fixed;
};

// Each change as "what row value", such as "user_added 0 小林" or "lyric_line 第一句"; the
// chat's rows as "add 0", "change 0" (the room's changes) or "texts 0" and "picture 0" (what the
// chat shows).
class RecordingView : public ClientView, public ChatView, public ChatDisplay {
  public:
    void connection_changed(ConnectionState state, bool sound_switch_shown) override {
        note("connection", static_cast<int>(state), sound_switch_shown ? "sound" : "");
    }
    void user_added(int row, std::string_view name) override { note("user_added", row, name); }
    void user_removed(int row) override { note("user_removed", row); }
    void user_changed(int row, std::string_view name) override { note("user_changed", row, name); }
    void users_cleared() override { note("users_cleared"); }
    void queue_row_added(int row, const RequestListRow& r) override {
        note("queue_row_added", row, r.song_name + "/" + r.requester);
    }
    void queue_row_removed(int row) override { note("queue_row_removed", row); }
    void queue_row_changed(int row, const RequestListRow& r) override {
        note("queue_row_changed", row, r.song_name + "/" + r.requester);
    }
    void queue_cleared() override { note("queue_cleared"); }
    void group_label_changed(std::string_view label) override { note("group_label", -1, label); }
    void skip_button_changed(bool shown) override { note("skip_button", shown ? 1 : 0); }
    void requests_forbidden_changed(bool forbidden) override {
        note("requests_forbidden", forbidden ? 1 : 0);
    }
    void lyric_line_changed(std::string_view line) override { note("lyric_line", -1, line); }
    void song_time_changed(std::string_view time) override { note("song_time", -1, time); }
    void progress_changed(int position) override { note("progress", position); }
    void comment_clock_changed(int period) override { note("comment_clock", period); }
    void show_notice(bool success, std::string_view text) override {
        // Appended, not summed: GCC's -Wrestrict misreads "+" + std::string in Release builds.
        std::string notice(success ? "+" : "-");
        notice += text;
        notices.push_back(std::move(notice));
    }
    void show_error_box(std::string_view text, std::string_view title) override {
        boxes.push_back(std::string(title) + std::string(text));
    }
    void end_process() override { ++ends; }
    void log(std::string_view line) override { logs.emplace_back(line); }
    void chat_row_added(int index, const ChatRow&) override {
        chat.push_back("add " + std::to_string(index));
    }
    void chat_row_changed(int index, const ChatRow&, ChatRowPart) override {
        chat.push_back("change " + std::to_string(index));
    }
    void chat_row_texts_changed(int index, const ChatRow&) override {
        chat.push_back("texts " + std::to_string(index));
    }
    void show_chat_picture(int index, const ChatRow&, ChatRowPart) override {
        chat.push_back("picture " + std::to_string(index));
    }
    void chat_row_removed(int index) override { chat.push_back("remove " + std::to_string(index)); }
    void chat_cleared() override { chat.push_back("clear"); }

    // How many changes of the kind `what` ("lyric_line") came.
    int count(std::string_view what) const {
        int n = 0;
        for (const std::string& c : changes)
            n += c == what || c.starts_with(std::string(what) + " ");
        return n;
    }

    std::vector<std::string> changes;
    std::vector<std::string> notices;
    std::vector<std::string> boxes;
    std::vector<std::string> logs;
    std::vector<std::string> chat;
    int ends = 0;

  private:
    void note(std::string_view what, int row = -1, std::string_view value = {}) {
        std::string change(what);
        if (row >= 0) change += " " + std::to_string(row);
        if (!value.empty()) change += " " + std::string(value);
        changes.push_back(std::move(change));
    }
};

// The texts of the chat's rows, system lines as "— text", bubbles as "name: text".
inline std::vector<std::string> chat_texts(const ChatRoom& chat) {
    std::vector<std::string> out;
    for (const ChatRow& row : chat.rows()) {
        switch (row.kind) {
            case ChatRowKind::kSystem:
                out.push_back("— " + row.text);
                break;
            case ChatRowKind::kText:
                out.push_back(row.name + ": " + row.text);
                break;
            case ChatRowKind::kPicture:
                out.push_back(row.name + ": [picture]");
                break;
            case ChatRowKind::kEmoticon:
                out.push_back(row.name + ": [emoticon]");
                break;
            case ChatRowKind::kCard:
                out.push_back("[card] " + row.song_name);
                break;
        }
    }
    return out;
}

// Takes the song messages and does nothing with them.
struct IdleFollower : PlaybackFollower {
    void song_started(const SongStart&, DispatchHolder&) override {}
    void play_position(std::int64_t, MessageArrival) override {}
    void play_position_moved(std::int64_t, MessageArrival) override {}
    void pause_song(MessageArrival) override {}
    void resume_song(MessageArrival) override {}
};

struct LinkCores;
// Makes the follower of the song messages from the cores made before it (the sender, the chat).
using FollowerMaker = std::function<std::unique_ptr<PlaybackFollower>(LinkCores&)>;

// The link side of one client as the program wires it: the sender, the chat, the room, the
// player bar's labels, the song's comments, the follower of the song messages and the link
// that hands them all the server's messages, all shown by one view.
struct LinkCores {
    LinkCores(ClientGlobals& globals, RecordingView& view, const TextMeasurer& measurer,
              LocalTimeSource local_time, const FollowerMaker& make_follower)
        : sender(*globals.link_client),
          chat(globals, sender, view, measurer, std::move(local_time)),
          room(view),
          labels(view),
          comments(chat, labels, view),
          follower(make_follower ? make_follower(*this) : std::make_unique<IdleFollower>()),
          link(*globals.link_client, sender, view, chat, room, labels, comments, *follower) {}

    ServerSender sender;
    ClientChat chat;
    ServerRoom room;
    NowPlayingLabels labels;
    CommentClock comments;
    std::unique_ptr<PlaybackFollower> follower;
    ClientLink link;
};

// One client's link side as the program makes it: its globals, and its link cores over a
// recording view. The cores go before the globals they use.
struct ClientLinkSide {
    ClientLinkSide(WindowPoster poster, LocalTimeSource local_time,
                   const FollowerMaker& make_follower = {})
        : globals(create_client_globals(std::move(poster))), local_time_(std::move(local_time)) {
        make_cores(make_follower);
    }
    ~ClientLinkSide() {
        cores.reset();
        free_client_globals(globals);
    }
    // The cores made anew (those before go first, their connection with them), with the
    // follower `make_follower` makes.
    void make_cores(const FollowerMaker& make_follower) {
        cores.reset();
        cores = std::make_unique<LinkCores>(*globals, view, measurer, local_time_, make_follower);
    }
    ServerSender& sender() { return cores->sender; }
    ClientChat& chat() { return cores->chat; }
    ServerRoom& room() { return cores->room; }
    NowPlayingLabels& labels() { return cores->labels; }
    CommentClock& comments() { return cores->comments; }
    ClientLink& link() { return cores->link; }

    std::unique_ptr<ClientGlobals> globals;
    RecordingView view;
    FixedMeasurer measurer;
    LocalTimeSource local_time_;
    std::unique_ptr<LinkCores> cores;
};

// A link side on a test window queue, its local time the harness's now_. Clocks are manual from
// then on: nothing here runs on the wall clock.
struct LinkHarness {
    explicit LinkHarness(const FollowerMaker& make_follower = {})
        : side_(
              queue_.poster(), [this] { return now_; }, make_follower) {
        runtime::test_hooks::set_manual_clocks(true);
    }

    // One server message, handed to the dispatcher as the link would.
    void receive(std::string_view name, std::string_view payload) {
        link_->client_link_callback(
            LinkClientEvent{LinkClientEventKind::data, build_link_message(name, payload)});
    }
    ClientChat& chat() { return side_.chat(); }
    ServerRoom& room() { return side_.room(); }
    NowPlayingLabels& labels() { return side_.labels(); }
    CommentClock& comments() { return side_.comments(); }

    testing::WindowQueue queue_;
    LocalTime now_{9, 5};
    ClientLinkSide side_;
    std::unique_ptr<ClientGlobals>& globals_ = side_.globals;
    RecordingView& view_ = side_.view;
    ClientLink* link_ = &side_.link();
};

}  // namespace quarvel::testing
