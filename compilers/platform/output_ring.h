#pragma once

#include "host_output.h"

// Whole output blocks for a regular file or a pipe, handed on in order by a
// writer thread of their own, so that the writes cost the compiling thread
// no time. Only the compiling thread calls these.
namespace output_ring {

// Starts the writer; false when it cannot run or there is no second core
// for it, and the caller writes the blocks itself.
bool start(bool to_regular_file);

// The results below: 0; the stop number of the write that failed (the
// writer then hands on nothing more); or host_output::given_up when
// `give_up` says so while the caller waits for a pipe.

// Copies a whole block into the ring, waiting while the ring is full.
int queue(const char* block, host_output::GiveUp give_up);

// Waits until every queued block has been handed on.
int wait_until_all_written(host_output::GiveUp give_up);

// Wakes the compiling thread from a wait; safe in a signal handler.
void wake_from_signal();

// Ends the writer and waits for it to finish; a write it is blocked in is
// given up. Blocks not handed on by then are dropped.
void stop();

}  // namespace output_ring
