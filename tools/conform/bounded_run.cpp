#include "bounded_run.h"

#include "child_run.h"

// The source is a file, as the compilers are run from the command line; a
// command's standard error is kept from its start.
BoundedRun run_bounded(const std::vector<std::string>& command, std::string_view input, const RunBounds& bounds)
{
    const ChildRun child = run_child({command, true, true}, {true, ErrorStream::kept}, input,
                                     {{bounds.time_limit}, bounds.output_limit, {}, {}});
    BoundedRun run{child.output, child.errors, child.status, child.signal};
    run.timed_out = child.end == ChildEnd::timed_out;
    run.over_output = child.output_cut;
    return run;
}
