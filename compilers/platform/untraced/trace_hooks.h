#pragma once

#include <cstdlib>
#include <source_location>
#include <string_view>

// The normal programs report nothing: the hooks of traced/trace_hooks.h,
// empty and inline, so that no call and no argument is left of them.

inline void trace_source_byte_read(unsigned char) {}
inline void trace_source_end_read() {}
inline void trace_source_end_seen() {}
inline void trace_output_written(std::string_view) {}
inline void trace_frame_entered(const std::source_location&, int) {}
inline void trace_frame_refused(const std::source_location&, int) {}
inline void trace_frame_left() {}
inline void trace_stop_written(int, unsigned, unsigned) {}
[[noreturn]] inline void end_process(int status)
{
    std::exit(status);
}
