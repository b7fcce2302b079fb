// Runs under a runner such as Wine, which now and then breaks a run that
// says nothing of the program:
// - its own Unix loader fails as the process ends, after the program has done
//   all its work and printed all its text: status 127 and "Inconsistency
//   detected by ld.so: dl-fini.c: ... _dl_fini: Assertion ..." on stderr;
// - the program is not started at all: a failure status and no output, where
//   both tools print their banner before anything else.
// Such a run is made again, from the files it started from, up to three runs
// in all.  This is the one place that rule is written: the command-line
// tests use it, and so does the smoke check of the Windows build (through
// the run_retrying program).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"

namespace bitstring::testing {

inline constexpr int RUNNER_ATTEMPTS = 3;

// The run was broken by the runner, not by the program.  A run over its time
// limit is a failure of its own and is not made again.
bool runner_broke(const RunResult& result);

// run_program with the rule above; the working directory (options.cwd, or
// this process's) is put back as it was before each repeated run.  Each
// repeated run is noted on stderr with `label`.
RunResult run_retrying(const std::vector<std::string>& command, RunOptions options, std::string_view label);

}  // namespace bitstring::testing
