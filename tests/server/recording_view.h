/*
 * A test double for ServerView that records history rather than only the final state. Each
 * callback appends to a public vector or increments a public counter, and a test reads these
 * fields directly after acting. All list and queue callbacks write into the single row_changes
 * vector, so their order across both lists is kept. Nothing here ever clears a field, so a test
 * that wants only later changes must clear it itself. Callbacks whose content no test compares,
 * such as song text, pictures, progress and task lists, are only counted.
 */
#pragma once
// A server view that keeps what the cores told it: log lines, the rows of the user list and the
// queue each change touched (in order, as "user_joined 0 alice"), the other changes with their
// last values, and sound-card failures.

#include <string>
#include <string_view>
#include <vector>

#include "server/core/online_users.h"
#include "server/core/request_queue.h"
#include "server/core/server_view.h"

namespace quarvel::testing {

class RecordingView : public ServerView {
  public:
    void log(std::string_view line) override { lines.emplace_back(line); }
    // The failure carries no data, so only the number of calls is kept.
    void sound_card_failure() override { ++sound_card_failures; }

    void running_changed(bool on) override { running.push_back(on); }
    void online_count_changed(int count) override { online_counts.push_back(count); }
    void user_joined(int row, const OnlineUser& user) override {
        // Passes through row_change, so alice joining at row 0 is recorded as "user_joined 0
        // alice".
        row_change("user_joined", row, user.nickname);
    }
    void user_left(int row) override { row_change("user_left", row); }
    void user_changed(int row, const OnlineUser& user) override {
        // The nickname and status are joined with a space into one detail, so the recorded string
        // reads "user_changed", the row, the nickname, then the status.
        row_change("user_changed", row, user.nickname + " " + user.status);
    }
    void request_added(int row, const SongRequest& request) override {
        row_change("request_added", row, request.song_id);
    }
    void request_removed(int row) override { row_change("request_removed", row); }
    void request_moved_to_top(int row) override { row_change("request_moved_to_top", row); }
    // Clearing has no row, so the bare name is pushed directly. It still goes into row_changes to
    // keep its place among the row changes.
    void requests_cleared() override { row_changes.emplace_back("requests_cleared"); }
    void empty_queue_hint_changed(bool shown) override { empty_queue_hints.push_back(shown); }

    void skip_notice_changed(std::string_view text) override { skip_notices.emplace_back(text); }
    // These three keep only a call count. Their arguments are dropped.
    void song_shown(std::string_view, std::string_view) override { ++songs_shown; }
    void picture_shown(const Bytes&) override { ++pictures_shown; }
    void progress_shown(int, std::string_view, std::string_view) override { ++progress_shown_; }
    void pause_button_changed(bool pressed) override { pause_buttons.push_back(pressed); }
    void random_play_changed(bool on) override { random_play.push_back(on); }

    void tasks_changed(const std::vector<TimedTask>&, bool, std::string_view) override {
        ++tasks_shown;
    }
    void task_file_changed(std::string_view text) override { task_files.emplace_back(text); }
    void speaking_changed(bool speaking) override { speaking_changes.push_back(speaking); }

    // A linear scan for a whole-line exact match. A line that merely contains the text does not
    // count.
    bool logged(std::string_view line) const {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    }

    std::vector<std::string> lines;
    int sound_card_failures = 0;
    std::vector<bool> running;
    std::vector<int> online_counts;
    std::vector<std::string> row_changes;
    std::vector<bool> empty_queue_hints;
    std::vector<std::string> skip_notices;
    int songs_shown = 0;
    int pictures_shown = 0;
    // The trailing underscore is needed because a data member cannot share the name of the
    // progress_shown method.
    int progress_shown_ = 0;
    std::vector<bool> pause_buttons;
    std::vector<bool> random_play;
    int tasks_shown = 0;
    std::vector<std::string> task_files;
    std::vector<bool> speaking_changes;

  private:
    // Builds the text as the name, a space, then the row. The detail is added after one more space
    // only when it is non-empty. For example, ("request_removed", 2) gives "request_removed 2"
    // with no trailing space, and a join with an empty nickname records the same way.
    void row_change(std::string_view what, int row, const std::string& detail = {}) {
        std::string text = std::string(what) + " " + std::to_string(row);
        if (!detail.empty()) text += " " + detail;
        row_changes.push_back(std::move(text));
    }
};

}  // namespace quarvel::testing
