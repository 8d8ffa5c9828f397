#include "client/forms/client_chat_input.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "client/core/chat/chat_pictures.h"
#include "client/core/client_globals.h"
#include "client/core/client_texts.h"
#include "client/core/link/client_chat.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pictures.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr std::string_view kPictureFilter =
    "图片(*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png|";
// The addresses are kept as titles nobody sees.
constexpr ui::Colour kHiddenTitle = 0x00ffffff;
constexpr ui::Colour kEmoticonBack = 0xff2a2b2f;
constexpr int kPictureButtonLeft = 78;

// The file's bytes, or why it cannot be sent.
PictureFileCheck read_picture_file(const std::filesystem::path& path, Bytes& out) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return PictureFileCheck::kUnreadable;
    if (size > kMaxSentPictureBytes) return PictureFileCheck::kTooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return PictureFileCheck::kUnreadable;
    out.assign(kMaxSentPictureBytes + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return PictureFileCheck::kUnreadable;
    // The file may have grown since it was measured.
    if (out.size() > kMaxSentPictureBytes) return PictureFileCheck::kTooLarge;
    const PictureFileCheck header = check_picture_bytes(out);
    if (header != PictureFileCheck::kOk) return header;
    return ui::picture_bytes_decode(out) ? PictureFileCheck::kOk : PictureFileCheck::kNotPicture;
}

}  // namespace

ClientChatInput::ClientChatInput(ClientMainWindow& window, ClientChat& chat,
                                 const std::filesystem::path& emoticon_file)
    : window_(window), chat_(chat), sets_(read_emoticon_sets(emoticon_file)) {
    bind();
}

void ClientChatInput::bind() {
    using ui::EventKind;
    using ui::UiEvent;
    ui::FormWindow& form = window_.form();
    // The list reaches past its panel on both sides: its cells keep to the part that shows,
    // as many columns as fit there, centred, on the panel's own colour.
    ui::IconList emoticons = form.icon_list(n::kEmoticonList);
    emoticons.set_item_size(kEmoticonCell, kEmoticonCell);
    const ui::Rect list = emoticons.geometry();
    const int panel_width = form.control(n::kEmoticonPanel).geometry().width;
    const int hidden = std::max(0, -list.left);
    const int shown = std::min(list.left + list.width, panel_width) - std::max(0, list.left);
    const int columns = std::max(1, shown / kEmoticonCell);
    const int left = hidden + (shown - columns * kEmoticonCell) / 2;
    emoticons.set_margins(left, std::max(0, list.width - left - columns * kEmoticonCell));
    emoticons.set_back_colour(kEmoticonBack);
    // The form puts the picture button past the bar's right edge, outside the window, where
    // nobody could press it: it goes beside the skip button, and the lyric line gives way.
    ui::Control picture = form.control(n::kPictureButton);
    const ui::Rect bar = form.control(n::kPlayerBar).geometry();
    const ui::Rect place = picture.geometry();
    if (place.left + place.width > bar.width) {
        ui::Control lyric = form.control(n::kLyricLine);
        const ui::Rect line = lyric.geometry();
        picture.move(kPictureButtonLeft, place.top);
        const int shift = kPictureButtonLeft + place.width + 6 - line.left;
        if (shift > 0)
            lyric.set_geometry({line.left + shift, line.top, line.width - shift, line.height});
    }
    std::vector<ui::Binding> table = {
        {n::kSend, EventKind::Click, [this](const UiEvent&) { send_chat_text(); }},
        {n::kChatInput, EventKind::KeyUp, [this](const UiEvent& e) { on_chat_input_key(e); }},
        {n::kPictureButton, EventKind::Click, [this](const UiEvent&) { send_chat_picture(); }},
        {n::kEmoticonButton, EventKind::Click, [this](const UiEvent&) { toggle_emoticon_panel(); }},
        {n::kEmoticonList, EventKind::Element,
         [this](const UiEvent& e) {
             if (e.code == ui::kElementClick) {
                 send_emoticon(e.row);
             } else if (e.code == ui::kElementEnter) {
                 show_emoticon_preview(e.row);
             } else if (e.code == ui::kElementLeave) {
                 hide_emoticon_preview();
             }
         }},
        {n::kEmoticonList, EventKind::MouseLeave,
         [this](const UiEvent&) { hide_emoticon_preview(); }},
    };
    for (int set = 0; set < kEmoticonSetCount; ++set) {
        table.push_back({n::kEmoticonTabs[static_cast<std::size_t>(set)], EventKind::Click,
                         [this, set](const UiEvent&) { show_emoticon_tab(set); }});
    }
    form.bind(table);
}

void ClientChatInput::send_chat_text() {
    ui::Edit input = window_.form().edit(n::kChatInput);
    // The input keeps its text when the send fails.
    if (chat_.send_chat_text(input.text())) input.set_text("");
}

void ClientChatInput::on_chat_input_key(const ui::UiEvent& event) {
    if (event.kind == ui::EventKind::KeyUp && event.argument == kKeyF5) send_chat_text();
}

void ClientChatInput::send_chat_picture() {
    ui::FormWindow& form = window_.form();
    const std::string chosen = ui::open_file_dialog("选择图片", kPictureFilter, {}, &form);
    if (chosen.empty()) return;
    Bytes bytes;
    const PictureFileCheck check = read_picture_file(std::filesystem::u8path(chosen), bytes);
    if (check != PictureFileCheck::kOk) {
        ui::message_box(picture_check_text(check), kErrorTitle, ui::kBoxOk, &form, ui::kIconError);
        return;
    }
    chat_.send_chat_picture(bytes);
}

void ClientChatInput::toggle_emoticon_panel() {
    ui::Control panel = window_.form().control(n::kEmoticonPanel);
    panel.set_visible(!panel.visible());
    if (window_.form().icon_list(n::kEmoticonList).item_count() == 0) load_emoticon_set(0);
    load_tab_pictures();
}

void ClientChatInput::load_tab_pictures() {
    Fetcher* fetcher = window_.globals().fetcher.get();
    if (tab_pictures_asked_ || !fetcher) return;
    tab_pictures_asked_ = true;
    for (int set = 0; set < kEmoticonSetCount; ++set) {
        const std::vector<std::string> urls = emoticon_urls(sets_[static_cast<std::size_t>(set)]);
        if (urls.empty()) continue;
        const std::string_view tab = n::kEmoticonTabs[static_cast<std::size_t>(set)];
        // A picture that does not come leaves the tab its drawn icon.
        fetcher->fetch_picture(urls.front(), life_.token(), [this, tab](const FetchResult& r) {
            if (r.ok()) window_.form().button(tab).set_image_bytes(r.bytes);
        });
    }
}

void ClientChatInput::show_emoticon_tab(int set) {
    window_.form().icon_list(n::kEmoticonList).delete_item(-1);
    load_emoticon_set(set);
}

void ClientChatInput::load_emoticon_set(int set) {
    if (set < 0 || set >= kEmoticonSetCount) return;
    ui::IconList list = window_.form().icon_list(n::kEmoticonList);
    // Pictures still on their way for an earlier load are not wanted any more.
    const int generation = ++generation_;
    shown_set_ = set;
    list.delete_item(-1);
    const std::vector<std::string> urls = emoticon_urls(sets_[static_cast<std::size_t>(set)]);
    // Every item shows at once in its place; its picture fills in when it arrives (a failed
    // one stays empty, its address still kept).
    for (const std::string& url : urls) list.insert_item(-1, {}, url, kHiddenTitle);
    Fetcher* fetcher = window_.globals().fetcher.get();
    if (!fetcher) return;
    for (int i = 0; i < static_cast<int>(urls.size()); ++i) {
        const std::string url = urls[static_cast<std::size_t>(i)];
        fetcher->fetch_picture(url, life_.token(),
                               [this, generation, i, url](const FetchResult& r) {
                                   if (generation != generation_ || !r.ok()) return;
                                   ui::IconList items = window_.form().icon_list(n::kEmoticonList);
                                   if (items.item_title(i) == url)
                                       items.set_item_picture(i, r.bytes);
                               });
    }
}

void ClientChatInput::send_emoticon(int item) {
    window_.form().control(n::kEmoticonPanel).set_visible(false);
    // Typing goes on in the chat input, not wherever the hidden panel left the focus.
    window_.form().control(n::kChatInput).set_focus();
    const std::string url = window_.form().icon_list(n::kEmoticonList).item_title(item);
    if (url.empty()) return;
    chat_.send_emoticon(url);
}

void ClientChatInput::show_emoticon_preview(int item) {
    const std::string url = window_.form().icon_list(n::kEmoticonList).item_title(item);
    const int request = ++preview_request_;
    Fetcher* fetcher = window_.globals().fetcher.get();
    if (url.empty() || !fetcher) return;
    fetcher->fetch_picture(url, life_.token(), [this, request](const FetchResult& r) {
        // The pointer has moved on (or left) meanwhile: this preview is not wanted.
        if (request != preview_request_ || !r.ok()) return;
        ui::Picture preview = window_.form().picture(n::kEmoticonPreview);
        if (preview.set_image_bytes(r.bytes)) preview.set_visible(true);
    });
}

void ClientChatInput::hide_emoticon_preview() {
    ++preview_request_;
    window_.form().picture(n::kEmoticonPreview).set_visible(false);
}

}  // namespace quarvel
