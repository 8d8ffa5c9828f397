#pragma once
// The server's window tests run in the shared test runtime.

#include "tests/fakes/ui_test_environment.h"
