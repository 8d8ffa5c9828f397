// QuarvelClient as the tests start it in a process of its own: the real start-up, with each
// message box written to standard output instead of waiting for a person.
// Usage: client_probe <run folder> <lock file>
#include <cstdio>

#include "client/forms/client_main.h"
#include "platform/ui/test_hooks.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    quarvel::ui::test_hooks::set_message_box_hook(
        [](const quarvel::ui::test_hooks::MessageBoxCall& call) {
            std::printf("box:%s|%s\n", call.text.c_str(), call.title.c_str());
            std::fflush(stdout);
            return 1;
        });
    int one = 1;
    return quarvel::client_main(one, argv, {argv[1], argv[2]});
}
