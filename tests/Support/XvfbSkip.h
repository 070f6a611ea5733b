#pragma once
// The tests' answer to a virtual X server that could not start: a skip when a developer runs a
// test without the programs, a failure under scripts/test (Xvfb::required()), which installs
// them, so that a broken machine does not pass as skipped tests.

#include "Support/Xvfb.h"

#include <gtest/gtest.h>

#define XVFB_SKIP_UNLESS_AVAILABLE(server)                                                                             \
    do {                                                                                                               \
        if (!(server).available()) {                                                                                   \
            if (::xvfbtest::Xvfb::required())                                                                          \
                FAIL() << "Xvfb cannot start: " << (server).reason();                                                  \
            GTEST_SKIP() << "Xvfb cannot start: " << (server).reason();                                                \
        }                                                                                                              \
    } while (false)
