// The compilers report nothing: every hook is empty, and the link-time
// optimiser leaves no call and no argument of them.

#include <cstdlib>

#include "trace_hooks.h"

void trace_source_byte_read(unsigned char) noexcept {}
void trace_source_end_read() noexcept {}
void trace_source_end_seen() noexcept {}
void trace_output_written(std::string_view) noexcept {}
void trace_frame_entered(const std::source_location&, int) noexcept {}
void trace_frame_refused(const std::source_location&, int) noexcept {}
void trace_frame_left() noexcept {}
void trace_stop_written(int, unsigned, unsigned) noexcept {}

void end_process(int status) noexcept
{
    std::exit(status);
}
