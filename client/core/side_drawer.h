#pragma once
// The side drawer that slides in from the main window's right edge: closed at left edge 800,
// open at 487, anything else while a slide runs. Its buttons decide from the edge and the page
// on show what a click does.

namespace quarvel {

inline constexpr int kDrawerClosedLeft = 800;
inline constexpr int kDrawerOpenLeft = 487;
inline constexpr int kDrawerTop = 74;
inline constexpr int kDrawerSlideSteps = 10;
inline constexpr int kDrawerSlideIntervalMs = 25;
// The drawer's lists (online users, queued requests) show at most this many rows, the first
// ones the server sent: no room has that many listeners or requests, and a list of a hundred
// thousand would hold the window for seconds each time the server sends it.
inline constexpr int kMaxDrawerRows = 1000;

enum class DrawerAction {
    kNothing,   // a slide is running, or nothing to do
    kOpen,      // show the member's page and slide open
    kClose,     // slide closed
    kShowPage,  // stay open and show the member's page
};

// A click on a drawer button whose page is `member_page`, with the drawer's left edge at
// `left` and page `shown_page` on show.
DrawerAction drawer_toggle_action(int left, int shown_page, int member_page);

// A click that only closes the drawer: kClose when it stands open, else kNothing.
DrawerAction drawer_close_action(int left);

inline bool drawer_open(int left) {
    return left == kDrawerOpenLeft;
}

}  // namespace quarvel
