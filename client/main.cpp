// QuarvelClient entry point.
#include "client/forms/client_main.h"

int main(int argc, char** argv) {
    return quarvel::client_main(argc, argv);
}
