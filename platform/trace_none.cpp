/*
 * Defines trace hooks with empty bodies, so that code calling them links and runs with no event
 * recorded, formatted or written to a descriptor.
 */
#include "trace_hooks.h"

// The normal programs report nothing.

void trace_start() {}
void trace_source_byte_read(unsigned char) {}
void trace_source_end_read() {}
void trace_source_end_seen() {}
void trace_output_written(std::string_view) {}
void trace_frame_entered(const std::source_location&, int) {}
void trace_frame_refused(const std::source_location&, int) {}
void trace_frame_left() {}
void trace_stop_written(int, unsigned, unsigned) {}
void trace_run_ended(int) {}
