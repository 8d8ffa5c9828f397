// QuarvelServer entry point.
#include "server/forms/server_main.h"

int main(int argc, char** argv) {
    return quarvel::server_main(argc, argv);
}
