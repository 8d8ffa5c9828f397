/*
 * Builds and runs the server's main window. The constructor registers the pictures and builds the
 * form from the form table, then creates the tray icon and four popup menus. It binds control
 * events to small handlers that toggle panels, switch tabs, show hover tips, minimise and close,
 * and then loads the start-up state. init_server_main_window sets defaults in the shared globals
 * and overlays what the settings file holds. shutdown_server_main_window writes the settings back
 * exactly once, through the shut_down_ guard. The keep_settings_file_ flag, set when the file
 * exists but cannot be read, stops both the save and the shutdown write.
 */
#include "server/forms/server_main_window.h"

#include <array>
#include <utility>

#include "base/text/display_text.h"
#include "base/text/utf8_prefix.h"
#include "platform/audio/audio_output.h"
#include "platform/ini/atomic_file.h"
#include "platform/system/local_address.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/window_behaviours.h"
#include "server/core/server_log.h"
#include "server/core/voices.h"
#include "server/forms/server_about.h"
#include "server/forms/server_main_form.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_pictures.h"
#include "server/forms/server_update.h"

namespace quarvel {

namespace n = server_names;

namespace {

// The title colour heads all three lists. The two caption colours mark the tab button on show and
// the other one in switch_tab. The menu colours are passed to every popup menu item.
constexpr ui::Colour kTitleColour = 0xff415c8f;
constexpr ui::Colour kCaptionActive = 0xffffffff;
constexpr ui::Colour kCaptionIdle = 0xff3b3b3b;
constexpr ui::Colour kMenuText = 0xff3b3b3b;
constexpr ui::Colour kMenuGrey = 0xff808080;

// Where each panel and the shade work; the form keeps them outside the window.
struct PanelPlace {
    std::string_view name;
    int left;
    int top;
};
// Applied once in init_server_main_window, before the lists are set up. The shade is listed with
// the panels so that it is moved into the window as well.
constexpr std::array<PanelPlace, 5> kPanelPlaces = {{
    {n::kUserPanel, 14, 54},
    {n::kTaskPanel, 158, 107},
    {n::kSettingsPanel, 176, 144},
    {n::kVoicePanel, 128, 60},
    {n::kShade, 9, 54},
}};

// The buttons that open or close each panel.
struct PanelButton {
    std::string_view button;
    std::string_view panel;
};
// Each panel appears twice, once with its opening button and once with its close button. Both call
// toggle_panel, so a click on either flips the panel and the shade together.
constexpr std::array<PanelButton, 8> kPanelButtons = {{
    {n::kUsersButton, n::kUserPanel},
    {n::kUserPanelClose, n::kUserPanel},
    {n::kAddTaskButton, n::kTaskPanel},
    {n::kTaskPanelClose, n::kTaskPanel},
    {n::kSettingsButton, n::kSettingsPanel},
    {n::kSettingsPanelClose, n::kSettingsPanel},
    {n::kVoiceButton, n::kVoicePanel},
    {n::kVoicePanelClose, n::kVoicePanel},
}};

// Controls whose hover shows a tip.
constexpr std::array<std::string_view, 16> kTipControls = {
    n::kRandomSwitch, n::kAnnounceSwitch, n::kClientSkipSwitch, n::kStartButton,
    n::kPauseButton,  n::kAccountAvatar,  n::kCloseButton,      n::kMinimiseButton,
    n::kAddressEdit,  n::kGroupNameEdit,  n::kRequestTabButton, n::kTaskTabButton,
    n::kUsersButton,  n::kVoiceButton,    n::kSettingsButton,   n::kSkipButton,
};

// Fixed tip texts; the stateful ones are worked out in control_tip_text.
struct FixedTip {
    std::string_view control;
    std::string_view text;
};
// control_tip_text looks here first, so a control listed here never reaches the stateful branches.
// Six of the sixteen tip controls are missing from this table, and their text is worked out from
// live state.
constexpr std::array<FixedTip, 10> kFixedTips = {{
    {n::kCloseButton, "关闭程序"},
    {n::kMinimiseButton, "最小化"},
    {n::kAddressEdit, "局域网IP"},
    {n::kGroupNameEdit, "修改群名称"},
    {n::kRequestTabButton, "点歌列表"},
    {n::kTaskTabButton, "定时任务"},
    {n::kUsersButton, "用户列表"},
    {n::kVoiceButton, "语音配置"},
    {n::kSettingsButton, "其它设置"},
    {n::kSkipButton, "切歌"},
}};

}  // namespace

// The comma expression in form_'s initialiser runs register_server_pictures before the FormWindow
// is built from the form table. secrets_ reads options_.key_folder from the member, after options
// has been moved into it.
ServerMainWindow::ServerMainWindow(ServerGlobals& globals, ServerWindowOptions options,
                                   ServerWindowOwner* owner, ServerUpdate* update)
    : globals_(globals),
      options_(std::move(options)),
      owner_(owner),
      update_(update),
      secrets_(options_.key_folder),
      form_((server_pictures::register_server_pictures(),
             std::make_unique<ui::FormWindow>(server_main_form()))),
      tray_(std::make_unique<ui::TrayIcon>(server_pictures::kAppIcon)),
      request_menu_(std::make_unique<ui::PopupMenu>(255)),
      user_menu_(std::make_unique<ui::PopupMenu>(255)),
      tray_menu_(std::make_unique<ui::PopupMenu>(255)),
      task_menu_(std::make_unique<ui::PopupMenu>(255)) {
    tray_->set_tip("QuarvelServer！");
    tray_->set_handler([this](int event) { handle_tray_event(event); });
    // Closing the window by any route reaches shutdown_server_main_window through this handler, so
    // the settings are written on every close.
    form_->set_destroy_handler([this] { shutdown_server_main_window(); });
    form_->edit(n::kLogBox).set_max_lines(kLogBoxLines);
    bind_controls();
    // This runs last, after the log box has its line limit, because it logs from its first steps.
    init_server_main_window();
}

// If the form is already closed, the destroy handler has already run shutdown. The shut_down_ flag
// turns this second call into a no-op.
ServerMainWindow::~ServerMainWindow() {
    if (!form_->closed()) form_->close();
    shutdown_server_main_window();  // once only; close() may already have run it
}

void ServerMainWindow::show() {
    form_->show();
}

void ServerMainWindow::bind_controls() {
    ui::FormWindow& f = *form_;
    using ui::EventKind;

    // The panel is captured as a string_view into the constexpr table, so the view the lambda
    // keeps stays valid for the whole run.
    for (const PanelButton& b : kPanelButtons) {
        std::string_view panel = b.panel;
        f.bind(b.button, EventKind::Click,
               [this, panel](const ui::UiEvent&) { toggle_panel(panel); });
    }
    f.bind(n::kRequestTabButton, EventKind::Click,
           [this](const ui::UiEvent&) { show_request_tab(); });
    f.bind(n::kTaskTabButton, EventKind::Click, [this](const ui::UiEvent&) { show_task_tab(); });
    // Entering a control asks for its tip and leaving closes whatever tip is open. Both events
    // share one handler, which branches on the flag.
    for (std::string_view name : kTipControls) {
        f.bind(name, EventKind::MouseEnter,
               [this, name](const ui::UiEvent&) { show_control_tip(name, true); });
        f.bind(name, EventKind::MouseLeave,
               [this, name](const ui::UiEvent&) { show_control_tip(name, false); });
    }
    f.bind(n::kMinimiseButton, EventKind::Click,
           [this](const ui::UiEvent&) { minimize_to_tray(); });
    f.bind(n::kCloseButton, EventKind::Click, [this](const ui::UiEvent&) { close_main_window(); });
    // Holding the left button on the account caption drags the whole window, because the frame has
    // no native title bar to grab.
    f.bind(n::kAccountCaption, EventKind::LeftDown,
           [this](const ui::UiEvent&) { ui::drag_main_window(*form_); });
}

// cut is the byte length utf8_prefix_bytes gives for at most kLogLineDisplayChars characters. When
// it equals the size, the line is returned whole. Otherwise the prefix gets an ellipsis, so a long
// line shows as its head followed by "…".
std::string log_display_line(std::string_view line) {
    const std::size_t cut = utf8_prefix_bytes(line, kLogLineDisplayChars);
    if (cut == line.size()) return std::string(line);
    return std::string(line.substr(0, cut)) + "…";
}

// stderr receives the shortened line before display_safe runs. The log box receives the cleaned
// text, followed by a CRLF so that each call starts a new line.
void ServerMainWindow::log(std::string_view line) {
    const std::string cut = log_display_line(line);
    server_log_to_stderr(cut);
    // A line break a listener put into a nickname or a chat line must not start a line of its
    // own here: it would read as one the server wrote.
    std::string text = display_safe(cut);
    text += "\r\n";
    form_->edit(n::kLogBox).append(text);
}

void ServerMainWindow::init_server_main_window() {
    // Start-up values.
    globals_.port = kDefaultServerPort;
    globals_.settings_file = options_.settings_file;
    globals_.version = std::string(kServerVersion);
    globals_.account = MusicAccount{};
    globals_.now_playing = NowPlaying{};
    globals_.voice_id = std::string(kDefaultVoice);

    // The update check is optional; a null update_ skips it.
    if (update_) update_->check_for_server_update(*this);
    build_server_menus();
    // The panels and the shade move into the window here but keep their visibility from the form.
    // toggle_panel later shows and hides them in place.
    for (const PanelPlace& p : kPanelPlaces) form_->control(p.name).move(p.left, p.top);
    setup_server_lists();

    // An address given in the options takes the place of the detected local IP.
    std::string address = options_.local_address.empty() ? get_local_ip() : options_.local_address;
    form_->edit(n::kAddressEdit).set_text(address);
    log("=======QuarvelServerV" + globals_.version + "========");
    log("【系统】当前局域网IP为：" + address);
    log("【系统】默认端口：800，可在其它设置修改");
    if (const std::string problem = audio_sink_setting_problem(); !problem.empty())
        log("【系统】" + problem);

    // Whatever a write stopped in the middle left behind goes first.
    if (!options_.settings_file.empty()) {
        for (const std::string& name : remove_stale_temporaries(options_.settings_file))
            log("【系统】已删除上次写入设置时中断留下的临时文件" + name);
    }
    std::error_code ec;
    // The error_code overload keeps exists from throwing. A missing file or an empty path returns
    // early and leaves the defaults, without the "读取配置文件完成" line.
    if (options_.settings_file.empty() || !std::filesystem::exists(options_.settings_file, ec)) {
        return;
    }
    ServerSettings settings;
    const SettingsLog say = [this](const std::string& line) { log(line); };
    // On failure, keep_settings_file_ blocks both save_settings and the shutdown write, so the
    // unreadable file is never overwritten with defaults.
    if (!read_server_settings(options_.settings_file, secrets_, settings, say)) {
        // It exists but could not be read: the defaults must not replace it on close.
        keep_settings_file_ = true;
        return;
    }

    form_->edit(n::kIntervalEdit).set_text(settings.request_interval);
    form_->edit(n::kGroupNameEdit).set_text(settings.group_name);
    form_->edit(n::kPortEdit).set_text(settings.port);
    // The port is parsed from the edit's text after it is set. The number the service uses
    // therefore goes through listening_port, just like what the operator sees in the edit.
    globals_.port = listening_port(form_->edit(n::kPortEdit).text(), say);
    // The line above still names 800; say which port the service will really try.
    if (globals_.port != kDefaultServerPort)
        log("【系统】当前端口：" + std::to_string(globals_.port) + "（来自sys.ini）");
    // Music host failures are logged with the system prefix; the speech host parse logs through
    // say without a prefix.
    globals_.music_host = music_host_from_setting(
        settings.music_host, [this](const std::string& line) { log("【系统】" + line); });
    globals_.speech_hosts =
        speech_hosts_from_settings(settings.speech_token_host, settings.speech_tts_host, say);

    SpeechSettings& speech = globals_.speech;
    speech.appkey = settings.appkey;
    speech.access_key_id = settings.access_key_id;
    speech.access_key_secret = settings.access_key_secret;
    globals_.voice_id = settings.voice;

    // Only appkey decides success here. The id and secret are copied into globals either way, but
    // they are shown in the edits only when appkey is set.
    if (!speech.appkey.empty()) {
        log("【系统】阿里云语音配置读取成功");
        form_->edit(n::kAppkeyEdit).set_text(speech.appkey);
        form_->edit(n::kKeyIdEdit).set_text(speech.access_key_id);
        form_->edit(n::kKeySecretEdit).set_text(speech.access_key_secret);
        // The token comes from a worker once the speech side is there; its line is logged then.
    } else {
        log("【系统】阿里云语音系统配置不存在，请前往其它设置进行配置");
    }

    // Every voice item is tested, with no early exit. The last item whose id matches is selected.
    // If none matches, the selection stays at index 0 from setup_server_lists while voice_id keeps
    // the file's value.
    if (!globals_.voice_id.empty()) {
        ui::Combo voices = form_->combo(n::kVoiceCombo);
        for (int i = 0; i < voices.item_count(); ++i) {
            if (voice_name_to_id(voices.item_text(i)) == globals_.voice_id) voices.set_selected(i);
        }
    } else {
        globals_.voice_id = std::string(kDefaultVoice);
    }
    log("【系统】读取配置文件完成");
}

// Interval, group name and port come from the edits as the operator left them. The speech keys and
// the voice come from globals, so this snapshot is what a close writes.
ServerSettings ServerMainWindow::current_settings() const {
    ServerSettings s;
    s.request_interval = form_->edit(n::kIntervalEdit).text();
    s.group_name = form_->edit(n::kGroupNameEdit).text();
    s.port = form_->edit(n::kPortEdit).text();
    s.appkey = globals_.speech.appkey;
    s.access_key_id = globals_.speech.access_key_id;
    s.access_key_secret = globals_.speech.access_key_secret;
    s.voice = globals_.voice_id;
    return s;
}

// An empty settings path makes saving a silent no-op.
void ServerMainWindow::save_settings(const ServerSettings& settings) {
    if (options_.settings_file.empty()) return;
    if (keep_settings_file_) {
        // What it held would be lost: the settings count for this run only.
        log("【系统】sys.ini 启动时无法读取，语音配置仅在本次运行中生效，未写入文件");
        return;
    }
    write_server_settings(options_.settings_file, secrets_, settings,
                          [this](const std::string& line) { log(line); });
}

// The flag is set before anything else runs, so re-entry from the destroy handler during close
// returns at once. The owner is told before the settings are written.
void ServerMainWindow::shutdown_server_main_window() {
    if (shut_down_) return;
    shut_down_ = true;
    if (owner_) owner_->main_window_closing();
    if (!options_.settings_file.empty() && !keep_settings_file_) {
        write_server_settings(options_.settings_file, secrets_, current_settings(),
                              [this](const std::string& line) { log(line); });
    }
    tray_->hide();
}

// The item ids returned by insert_item are stored so that command handlers can compare event.item.
// Only the tray menu gets a command routine here.
void ServerMainWindow::build_server_menus() {
    const auto add = [](ui::PopupMenu& menu, std::string_view text) {
        return menu.insert_item(text, 120, 28, kMenuText, kMenuGrey);
    };
    menu_items_.delete_selected = add(*request_menu_, "删除选中");
    menu_items_.clear_all = add(*request_menu_, "清除所有");
    menu_items_.pin_song = add(*request_menu_, "置顶歌曲");
    menu_items_.kick_user = add(*user_menu_, "踢出此人");
    menu_items_.forbid_requests = add(*user_menu_, "禁止点歌");
    menu_items_.allow_requests = add(*user_menu_, "解除限制");
    menu_items_.about = add(*tray_menu_, "关于");
    menu_items_.exit = add(*tray_menu_, "退出");
    menu_items_.delete_task = add(*task_menu_, "删除");
    tray_menu_->set_command_routine(
        [this](const ui::UiEvent& event) { handle_server_menu_command(event); });
}

void ServerMainWindow::handle_server_menu_command(const ui::UiEvent& event) {
    // Events other than menu commands are ignored.
    if (event.code != ui::kMenuCommandCode) return;
    if (event.item == menu_items_.about) {
        show_server_about(*this);
    } else if (event.item == menu_items_.exit) {
        close_main_window();
    }
}

// Request columns must be inserted in the order of RequestColumn. Three visible columns take
// indices 0 to 2, the four zero-width columns take 3 to 6, and pin and delete take 7 and 8, the
// indices their templates use.
void ServerMainWindow::setup_server_lists() {
    using Element = ui::ListElement;
    ui::SuperList requests = form_->list(n::kRequestList);
    requests.set_title_colour(kTitleColour);
    requests.insert_column("序号", 40);
    requests.set_column_template(0, {Element{.type = Element::Type::Text,
                                             .rect = {0, 0, 40, 40},
                                             .colour = 0xff9b9b9b,
                                             .align = 1}});
    requests.insert_column("歌曲信息", 140);
    requests.set_column_template(
        1, {Element{.type = Element::Type::Text, .rect = {5, 4, 140, 20}, .colour = 0xff3b3b3b},
            Element{.type = Element::Type::Text, .rect = {5, 22, 140, 20}, .colour = 0xff9b9b9b}});
    requests.insert_column("点歌人", 90);
    requests.set_column_template(
        2, {Element{.type = Element::Type::Text, .rect = {5, 0, 100, 40}, .colour = 0xff3b3b3b}});
    // Width 0 keeps these columns out of sight while their cells still carry the song id, picture
    // id, lyrics id and source.
    for (std::string_view hidden : {"歌曲链接", "歌曲图片", "歌词", "来源"}) {
        requests.insert_column(hidden, 0);
    }
    requests.insert_column("置顶", 40);
    requests.set_column_template(7, {Element{.type = Element::Type::Button,
                                             .rect = {12, 12, 16, 15},
                                             .picture = std::string(server_pictures::kPin)}});
    requests.insert_column("删除", 40);
    requests.set_column_template(8, {Element{.type = Element::Type::Button,
                                             .rect = {12, 12, 16, 15},
                                             .picture = std::string(server_pictures::kDelete),
                                             .danger = true}});

    ui::SuperList users = form_->list(n::kUserList);
    // Column order matches UserColumn: name, address, handle, time, status.
    for (auto [title, width] : std::array<std::pair<std::string_view, int>, 5>{
             {{"用户", 160}, {"IP地址", 140}, {"端口句柄", 80}, {"登录时间", 160}, {"状态", 80}}}) {
        users.insert_column(title, width);
    }
    users.set_title_colour(kTitleColour);

    ui::SuperList tasks = form_->list(n::kTaskList);
    for (auto [title, width] : std::array<std::pair<std::string_view, int>, 4>{
             {{"任务时间", 100}, {"次数", 80}, {"任务名称", 100}, {"是否执行", 70}}}) {
        tasks.insert_column(title, width);
    }
    tasks.set_title_colour(kTitleColour);

    ui::Combo hours = form_->combo(n::kTaskHourCombo);
    // Items are inserted in order from 0, so an item's index equals the hour or minute its text
    // shows. For example, index 7 reads "7".
    for (int h = 0; h < 24; ++h) hours.insert_item(-1, std::to_string(h));
    ui::Combo minutes = form_->combo(n::kTaskMinuteCombo);
    for (int m = 0; m < 60; ++m) minutes.insert_item(-1, std::to_string(m));
    ui::Combo repeat = form_->combo(n::kTaskRepeatCombo);
    repeat.insert_item(-1, "仅一次");
    repeat.insert_item(-1, "重复");
    ui::Combo voices = form_->combo(n::kVoiceCombo);
    for (const Voice& v : kServerVoices) voices.insert_item(-1, v.name);
    // Every combo starts on its first item. For the voice combo, init_server_main_window may then
    // move the selection to the saved voice.
    for (ui::Combo* combo : {&hours, &minutes, &repeat, &voices}) combo->set_selected(0);
}

void ServerMainWindow::show_hover_tip(std::string_view text) {
    ui::popup_tip(text, 3000, 0xff000000, 255);
}

// For example, kCloseButton returns "关闭程序" from the table. kRandomSwitch reads the switch, giving
// "关闭随机播放" while it is on.
std::string ServerMainWindow::control_tip_text(std::string_view control) {
    for (const FixedTip& tip : kFixedTips) {
        if (tip.control == control) return std::string(tip.text);
    }
    if (control == n::kRandomSwitch)
        return form_->slide_switch(control).on() ? "关闭随机播放" : "开启随机播放";
    if (control == n::kAnnounceSwitch)
        return form_->slide_switch(control).on() ? "关闭语音播报" : "开启语音播报";
    if (control == n::kClientSkipSwitch)
        return form_->slide_switch(control).on() ? "关闭客户端切歌" : "开启客户端切歌";
    // A nonzero selection on the start button is read as a running service.
    if (control == n::kStartButton)
        return form_->button(control).selection() != 0 ? "停止服务端" : "启动服务端";
    // Without an owner the state counts as stopped. A state other than stopped, paused or playing
    // returns empty text, and show_control_tip then shows no tip.
    if (control == n::kPauseButton) {
        const StreamState state = owner_ ? owner_->player_state() : StreamState::stopped;
        if (state == StreamState::stopped || state == StreamState::paused) return "播放";
        if (state == StreamState::playing) return "暂停";
        return {};
    }
    if (control == n::kAccountAvatar) {
        // Account states other than logged out and logged in give no tip.
        if (globals_.account.state == kAccountLoggedOut) return "点击登录";
        if (globals_.account.state == kAccountLoggedIn) return "点击查看";
        return {};
    }
    return {};
}

void ServerMainWindow::show_control_tip(std::string_view control, bool entered) {
    if (!entered) {
        ui::close_tip();
        return;
    }
    std::string text = control_tip_text(control);
    if (!text.empty()) show_hover_tip(text);
}

// The panel and the shade are each flipped from their own current visibility, not set to a shared
// value.
void ServerMainWindow::toggle_panel(std::string_view panel) {
    ui::Control box = form_->control(panel);
    ui::Control shade = form_->control(n::kShade);
    box.set_visible(!box.visible());
    shade.set_visible(!shade.visible());
}

// Example: with the request page on show, a click on the task button finds its selection at 1. It
// then sets the task button to 0 and the request button to 1, and moves to page 1. It also sets
// the page icon to 1, hides the request count label and shows the task title. Clicking the button
// of the page already on show returns early.
void ServerMainWindow::switch_tab(std::string_view clicked, std::string_view other, int page) {
    ui::SuperButton mine = form_->button(clicked);
    ui::SuperButton partner = form_->button(other);
    // The button of the page on show reads 0; only the other one switches.
    if (mine.selection() != 1) return;
    mine.set_selection(0);
    partner.set_selection(1);
    form_->tabs(n::kPages).set_current_page(page);
    mine.set_caption_colour(kCaptionActive);
    partner.set_caption_colour(kCaptionIdle);
    form_->button(n::kPageIcon).set_selection(page == 1 ? 1 : 0);
    form_->label(n::kRequestCountLabel).set_visible(page == 0);
    form_->label(n::kTaskTitle).set_visible(page == 1);
}

void ServerMainWindow::show_request_tab() {
    switch_tab(n::kRequestTabButton, n::kTaskTabButton, 0);
}

void ServerMainWindow::show_task_tab() {
    switch_tab(n::kTaskTabButton, n::kRequestTabButton, 1);
}

// Closing the form triggers the destroy handler, which runs shutdown_server_main_window and writes
// the settings.
void ServerMainWindow::close_main_window() {
    form_->close();
}

void ServerMainWindow::minimize_to_tray() {
    ui::minimize_to_tray(*form_, *tray_);
}

void ServerMainWindow::handle_tray_event(int event) {
    ui::handle_tray_event(*form_, *tray_, *tray_menu_, event);
}

}  // namespace quarvel
