#pragma once

#include <cstddef>
#include <string_view>

// The trace variants' trace (docs/trace-format.md): its version line, then
// one event a line, the fields apart by one space, each line ended by a line
// feed; numbers are decimal. The compilers' trace writer writes by these and
// the tools' reader (trace_events.h) reads by them, so each is spelled here
// only.
namespace trace_format {

inline constexpr std::string_view version_line = "onepass-trace 1";
inline constexpr char field_separator = ' ';
inline constexpr char line_end = '\n';

// The first field of each event, and the fields after it.
inline constexpr std::string_view byte_read = "r";        // CODE
inline constexpr std::string_view end_read = "e";         // OFFSET
inline constexpr std::string_view end_seen = "s";         // OFFSET
inline constexpr std::string_view routine_named = "n";    // ID NAME
inline constexpr std::string_view frame_entered = ">";    // ID DEPTH
inline constexpr std::string_view frame_refused = "!";    // ID DEPTH
inline constexpr std::string_view frame_left = "<";       // (none)
inline constexpr std::string_view line_written = "l";     // NUMBER OFFSET
inline constexpr std::string_view stop_written = "stop";  // NNN SSSS:OOOO
inline constexpr std::string_view process_exit = "exit";  // STATUS OFFSET

// No line is longer: the longest holds a routine's name.
inline constexpr std::size_t longest_line = 512;

}  // namespace trace_format
