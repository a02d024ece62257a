// The folders a test reads from: the test data and the built programs.
// TestEnv.cpp (linked into every test program) puts them in the environment
// before main unless the environment already names them, so the values are
// read there and no build folder's path is compiled into a test.
#pragma once

#include <cstdlib>

#define ZQ_TEST_DATA_DEFAULT (std::getenv("ZQ_TEST_DATA"))
#define ZQ_BIN_DIR_DEFAULT (std::getenv("ZQ_BIN_DIR"))
