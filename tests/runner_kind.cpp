/*
 * Tells whether the tools run under the web runner and, if so, looks through the top level of a
 * directory for the first entry such a run could not reproduce.
 */
#include "runner_kind.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace bitstring::cli_testing {

bool under_web_runner() {
    const char* kind = std::getenv("BITSTRING_RUNNER_KIND");
    return kind != nullptr && std::string_view(kind) == "web";
}

std::optional<std::string> not_for_the_web_runner(const std::filesystem::path& directory) {
    if (!under_web_runner()) return std::nullopt;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        // is_regular_file follows links, so a link to a regular file passes it and needs the
        // is_symlink test.
        if (!entry->is_regular_file(error) || entry->is_symlink(error)) {
            return "the web build's runs see regular files only, and " + entry->path().filename().string() +
                   " is none";
        }
        // Two names for one file give a count of 2, even if the other name lies elsewhere.
        if (entry->hard_link_count(error) > 1) {
            return "the web build's runs see each name as a file of its own, and " +
                   entry->path().filename().string() + " has more than one name";
        }
    }
    return std::nullopt;
}

}  // namespace bitstring::cli_testing
