#pragma once
// The main window as the view of the server link: the connect button and the settings panel,
// the sound switch's visibility, the lists and labels the server drives (online users, the
// request queue, the group label, the skip button, the request pages, the player bar and the
// lyric line, the comment clock), notices and boxes. It shows what each change carries and
// holds no core: the controls that drive the link are ClientLinkControls'.

#include <string_view>

#include "client/core/link/client_view.h"

namespace quarvel {

class ClientMainWindow;
class LyricsDisplay;

class ClientLinkView : public ClientView {
  public:
    ClientLinkView(ClientMainWindow& window, LyricsDisplay& lyrics)
        : window_(window), lyrics_(lyrics) {}
    ClientLinkView(const ClientLinkView&) = delete;
    ClientLinkView& operator=(const ClientLinkView&) = delete;

    // The connect button's state and caption and the sound switch, the settings panel left as
    // it is (start-up).
    void show_connection(ConnectionState state, bool sound_switch_shown);

    // ---- ClientView ----
    void connection_changed(ConnectionState state, bool sound_switch_shown) override;
    void user_added(int row, std::string_view name) override;
    void user_removed(int row) override;
    void user_changed(int row, std::string_view name) override;
    void users_cleared() override;
    void queue_row_added(int row, const RequestListRow& request) override;
    void queue_row_removed(int row) override;
    void queue_row_changed(int row, const RequestListRow& request) override;
    void queue_cleared() override;
    void group_label_changed(std::string_view label) override;
    void skip_button_changed(bool shown) override;
    void requests_forbidden_changed(bool forbidden) override;
    void lyric_line_changed(std::string_view line) override;
    void song_time_changed(std::string_view time) override;
    void progress_changed(int position) override;
    void comment_clock_changed(int period) override;
    void show_notice(bool success, std::string_view text) override;
    void log(std::string_view line) override;
    void show_error_box(std::string_view text, std::string_view title) override;
    // Closes the window without writing pz.ini: the message loop ends with it.
    void end_process() override;

  private:
    void show_queue_row(int row, const RequestListRow& request);
    // The queue's numbers from `row` down: a row's number is its place.
    void number_queue_rows(int row);

    ClientMainWindow& window_;
    LyricsDisplay& lyrics_;
};

}  // namespace quarvel
