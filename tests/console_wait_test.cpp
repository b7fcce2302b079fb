// When a run waits for Enter at its end: only in a console made for it
// alone, read and written by it directly.  The decision is a plain function
// of what the Windows back end finds, so it is tested on every system;
// scripts/test-windows.sh shows the waiting itself under Wine.
#include <gtest/gtest.h>

#include "platform.hpp"

namespace {
using bitstring::platform::console_closes_with_run;
using bitstring::platform::ConsoleFacts;

struct Case {
    const char* situation;
    ConsoleFacts facts;
    bool waits;
};

TEST(ConsoleWait, OnlyAConsoleMadeForTheRunAloneWaits) {
    const Case cases[] = {
        {"started from Explorer or with a file dropped on it", {1, true, true, false}, true},
        {"typed at a Command Prompt, or run by a batch file", {2, true, true, false}, false},
        {"from a script started by another program in its console", {3, true, true, false}, false},
        {"a console of its own, output to a file or pipe", {1, true, false, false}, false},
        {"a console of its own, input from a file or pipe", {1, false, true, false}, false},
        {"a console of its own, both redirected", {1, false, false, false}, false},
        {"no console at all (a service, a detached process)", {0, false, false, false}, false},
        {"Wine started from a Unix terminal", {1, true, true, true}, false},
        {"Wine from a Unix terminal, output to a pipe", {1, true, false, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(console_closes_with_run(c.facts), c.waits);
    }
}

}  // namespace
