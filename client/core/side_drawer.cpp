#include "client/core/side_drawer.h"

namespace quarvel {

DrawerAction drawer_toggle_action(int left, int shown_page, int member_page) {
    if (left == kDrawerClosedLeft) return DrawerAction::kOpen;
    if (left == kDrawerOpenLeft)
        return shown_page == member_page ? DrawerAction::kClose : DrawerAction::kShowPage;
    return DrawerAction::kNothing;
}

DrawerAction drawer_close_action(int left) {
    return drawer_open(left) ? DrawerAction::kClose : DrawerAction::kNothing;
}

}  // namespace quarvel
