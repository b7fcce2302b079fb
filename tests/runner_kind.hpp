// What kind of runner the tools are started through (BITSTRING_RUNNER_KIND):
//   "web"  the web build's runner (web/tests/node-runner.mjs), which hands the
//          regular files of the working directory to the run and takes back
//          the ones it leaves.  Directories, links, devices and permission
//          bits are not part of such a run, so cases that need them skip.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bitstring::cli_testing {

bool under_web_runner();

// Under the web runner: why the directory cannot be handed to a run (it
// holds an entry that is no regular file); nothing otherwise.
std::optional<std::string> not_for_the_web_runner(const std::filesystem::path& directory);

}  // namespace bitstring::cli_testing
