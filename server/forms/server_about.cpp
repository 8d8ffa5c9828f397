#include "server/forms/server_about.h"

#include <string>

#include "platform/ui/message_box.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

void show_server_about(ServerMainWindow& window) {
    ui::message_box("QuarvelServer V" + window.globals().version, "关于", ui::kBoxOk,
                    &window.form());
}

}  // namespace quarvel
