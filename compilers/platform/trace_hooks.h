#pragma once

#include <source_location>
#include <string_view>

// What a trace variant reports of its work as it goes: trace_writer.cpp
// writes each report to descriptor 3 in the format of
// docs/trace-format.md. The normal programs are built with
// untraced/trace_hooks.h in this one's place.

// A byte of standard input handed over; or 26, none being left.
void trace_source_byte_read(unsigned char byte);
void trace_source_end_read();
// A check for the end of the input found it.
void trace_source_end_seen();
// Bytes appended to standard output.
void trace_output_written(std::string_view bytes);
// A frame taken, leaving the stack pointer where it stands now; a frame
// refused for the stop at the pointer it would have left; a frame given
// back.
void trace_frame_entered(const std::source_location& routine, int stack_pointer_after);
void trace_frame_refused(const std::source_location& routine, int stack_pointer_wanted);
void trace_frame_left();
// The run-time stop's message, NNN and SSSS:OOOO, as it is written.
void trace_stop_written(int number, unsigned segment, unsigned offset);
// Exits with the status, the trace written out.
[[noreturn]] void end_process(int status);
