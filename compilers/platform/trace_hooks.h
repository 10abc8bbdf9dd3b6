#pragma once

#include <source_location>
#include <string_view>

// What the run-time layer and every Frame report of the work as it goes.
// Declared once; each program links one implementation, as it links one
// scanner variant: trace_hooks_empty.cpp for the compilers, whose hooks do
// nothing and vanish when the link inlines them, and trace_writer.cpp for
// their trace variants, which writes each report to descriptor 3
// (docs/trace-format.md).

// A byte of standard input handed over; or 26, none being left.
void trace_source_byte_read(unsigned char byte) noexcept;
void trace_source_end_read() noexcept;
// A check for the end of the input found it.
void trace_source_end_seen() noexcept;
// Bytes appended to standard output.
void trace_output_written(std::string_view bytes) noexcept;
// A frame taken, with the stack pointer it leaves (the hook is told it
// before the global moves); a frame refused for the stop at the pointer it
// would have left; a frame given back.
void trace_frame_entered(const std::source_location& routine, int stack_pointer_after) noexcept;
void trace_frame_refused(const std::source_location& routine, int stack_pointer_wanted) noexcept;
void trace_frame_left() noexcept;
// The run-time stop's message, NNN and SSSS:OOOO, as it is written.
void trace_stop_written(int number, unsigned segment, unsigned offset) noexcept;
// Exits with the status, the trace written out.
[[noreturn]] void end_process(int status) noexcept;
