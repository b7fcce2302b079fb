// The texts the tools print, as the command-line tests expect them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bitstring::cli_testing {

enum class Tool { repacker, unpacker };

// A text with "\n" line ends as the tools print it on this build:
// BITSTRING_TEXT_EOL is "lf" (the default) or "crlf".
std::string text(std::string_view lf_text);

std::string banner(Tool tool);
std::string usage(Tool tool, std::string_view shown_name);
std::string repack_start(std::uint32_t dest);
std::string cache_line(unsigned value, std::size_t count);
std::string size_line(std::uint32_t length);
std::string does_not_fit(std::uint32_t length, std::uint32_t room);
std::string unpack_start(std::uint32_t source, std::uint32_t length);
inline constexpr std::string_view CUT_MESSAGE = "Max. data length is 0x2000; setting length to max.\n";
inline constexpr std::string_view DONE = "Done!\n";

std::string hex(std::uint32_t value);  // "%X", as the tools' arguments are written

}  // namespace bitstring::cli_testing
