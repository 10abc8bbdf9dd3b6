#include "output_ring.h"

#include "runtime.h"

// A WASI process has one thread: there is no writer, and the compiling
// thread writes every block itself, as it does on a single core.
namespace output_ring {
namespace {
bool writes_to_regular_file = false;
}

bool start(bool to_regular_file)
{
    writes_to_regular_file = to_regular_file;
    return false;
}

// Not called while start refuses; the block is written in place all the same.
int queue(const char* block, host_output::GiveUp give_up)
{
    return host_output::write_all(block, output_block_size, writes_to_regular_file, give_up);
}

int wait_until_all_written(host_output::GiveUp)
{
    return 0;
}

void wake_from_signal() {}

void stop() {}

}  // namespace output_ring
