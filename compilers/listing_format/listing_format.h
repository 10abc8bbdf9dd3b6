#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The form of everything the compilers write: the lines of a listing, the
// error report and the run-time stop line. The compilers write by these
// texts and the tools read by them, so each is written here only.
//
// The texts the compilers write are character arrays: a string_view object
// handed on by value is loaded from memory, where a literal's length is
// part of the instruction. line_end was always a string_view.

// Texts joined at compile time.
template <const auto&... parts>
struct JoinedText {
    static constexpr auto characters = [] {
        std::array<char, (std::string_view{parts}.size() + ...)> joined{};
        auto out = joined.begin();
        ((out = std::ranges::copy(std::string_view{parts}, out).out), ...);
        return joined;
    }();
    static constexpr std::string_view text{characters.data(), characters.size()};
};

// Every line ends so.
constexpr std::string_view line_end = "\r\n";
// An instruction line: the indent, the instruction, the line end.
constexpr char instruction_indent[] = "\t";
// A label line: the label in column 0, this, the line end.
constexpr char label_end[] = ":";

// The error report: an empty line, then the opening, the message and the
// closing, then the line end.
constexpr char error_opening[] = "\aError: ";
constexpr char error_closing[] = ".";
// Where the report starts: no listing line holds its BEL.
constexpr std::string_view error_report_start = JoinedText<line_end, error_opening>::text;
// The message that names what the compiler wanted: "BEGIN Expected".
constexpr char expected_suffix[] = " Expected";

inline std::string expected_message(std::string_view wanted) { return std::string{wanted}.append(expected_suffix); }

// The run-time stop line, "Runtime error 202 at 1A2B:0043." and the line
// end: the stop's number, which is also the exit status, then where the
// program stood.
constexpr char stop_line_format[] = "Runtime error %03d at %04X:%04X.\r\n";
constexpr std::string_view stop_opening = "Runtime error ";
constexpr std::size_t stop_number_digits = 3;
static_assert(std::string_view{stop_line_format}.starts_with(stop_opening) &&
              std::string_view{stop_line_format}.ends_with(line_end));
