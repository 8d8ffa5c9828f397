#pragma once
// The sending side of the chat on the main window: the chat input with its send button and F5
// key, the picture button, and the emoticon panel with its seven sets, tabs and preview.
// Emoticon pictures load through the Fetcher and fill in as they arrive; every load carries a
// generation, so a tab switched meanwhile never receives the pictures of another set.

#include <filesystem>
#include <string>

#include "client/core/chat/emoticon_sets.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/ui_types.h"

namespace quarvel {

class ClientChat;
class ClientMainWindow;

// Qt's code of F5 as key events report it.
inline constexpr int kKeyF5 = 0x01000034;
// The emoticon list's item cells: a 60 x 60 picture inside each.
inline constexpr int kEmoticonCell = 72;

class ClientChatInput {
  public:
    // Binds the chat input's controls and places the picture button. `emoticon_file` holds the
    // sets' addresses (emoticon_sets.h); it is read once. The chat may be made after the view.
    ClientChatInput(ClientMainWindow& window, ClientChat& chat,
                    const std::filesystem::path& emoticon_file);
    ClientChatInput(const ClientChatInput&) = delete;
    ClientChatInput& operator=(const ClientChatInput&) = delete;

    void send_chat_text();
    // Key events of the chat input: the release of F5 sends.
    void on_chat_input_key(const ui::UiEvent& event);
    void send_chat_picture();
    void toggle_emoticon_panel();
    // A tab button: `set` 0..6.
    void show_emoticon_tab(int set);
    void load_emoticon_set(int set);
    // Each tab button shows its set's first picture once it arrives (done once).
    void load_tab_pictures();
    void send_emoticon(int item);
    void show_emoticon_preview(int item);
    void hide_emoticon_preview();

    const EmoticonSetTexts& sets() const { return sets_; }
    // The set the emoticon list shows (-1 before the first load).
    int shown_set() const { return shown_set_; }

  private:
    void bind();

    ClientMainWindow& window_;
    ClientChat& chat_;
    EmoticonSetTexts sets_;
    int shown_set_ = -1;
    int generation_ = 0;
    int preview_request_ = 0;
    bool tab_pictures_asked_ = false;
    runtime::Lifetime life_;
};

}  // namespace quarvel
