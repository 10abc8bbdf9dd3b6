/*
 * Compiles the file first for its diagnostic, then runs the trace variant again to keep the whole
 * trace and listing for tell_trace. The trace is told even when the compile failed; the diagnostic
 * then follows on standard error and decides the exit status.
 */
#include "commands.h"

#include <unistd.h>

#include "compile_source.h"
#include "failure.h"
#include "onepass_status.h"
#include "options.h"
#include "trace_view.h"

int trace_command(int argc, char** argv)
{
    const Options options = read_options(argc, argv, {.json = true});
    const Compiled compiled = compile_file(options.files.front(), options.compiler);
    const TracedRun traced = run_trace_variant(options.compiler, compiled.source);
    tell_trace(traced.trace, compiled.source, traced.listing, options.json_trace, write_standard_output);
    if (!compiled.diagnostic) return 0;
    write_fully(STDERR_FILENO, options.json_diagnostics ? diagnostic_json(*compiled.diagnostic)
                                                      : diagnostic_text(*compiled.diagnostic,
                                                                        colours_diagnostics(options.colour)));
    return onepass_status::compile_failed;
}
