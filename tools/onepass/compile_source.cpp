#include "compile_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

#include "child_run.h"
#include "failure.h"
#include "compile_trace.h"
#include "onepass_status.h"
#include "our_programs.h"
#include "run_limits.h"
#include "unread_text.h"

namespace {

// A source past this is refused before it fills memory (a device, say).
constexpr std::size_t max_source = 64 << 20;

}  // namespace

std::string read_source(const std::string& file)
{
    const auto cannot = [&file](const std::string& why) {
        return Failure{onepass_status::unreadable_source, "cannot read " + file + ": " + why};
    };
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw cannot(std::strerror(errno));
    std::string source;
    char block[1 << 16];
    for (;;) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || source.size() + static_cast<std::size_t>(std::max<ssize_t>(got, 0)) > max_source) {
            const std::string why = got < 0 ? std::strerror(errno) : "it is over 64 MiB";
            close(descriptor);
            throw cannot(why);
        }
        if (got == 0) break;
        source.append(block, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return source;
}

namespace {

// The run to its end, or the Failure that says why it did not get there;
// with on_trace, descriptor 3 is handed to it as it comes.
ChildRun checked_run(const std::string& program, const std::string& path, std::string_view source,
                     std::function<void(std::string_view)> on_trace = {})
{
    using onepass_status::compiler_failure;
    if (access(path.c_str(), X_OK) != 0)
        throw Failure{compiler_failure, program + " not found: " + path + ": " + std::strerror(errno)};
    ChildLimits limits{{program_time_limit}, compile_listing_limit, std::move(on_trace)};
    ChildRun run;
    try {
        run = run_child(path, source, limits);
    } catch (const std::runtime_error& error) {
        throw Failure{compiler_failure, error.what()};
    }
    if (run.end == ChildEnd::timed_out)
        throw Failure{compiler_failure, program + " ran past its limit of " + std::to_string(program_time_limit.count()) + " ms"};
    if (run.output_cut)
        throw Failure{compiler_failure, program + " wrote a listing over " + std::to_string(compile_listing_limit >> 20) + " MiB"};
    if (run.status < 0) throw Failure{compiler_failure, program + " was ended by a signal"};
    return run;
}

CompilerOutput run_compiler(const std::string& compiler, const std::string& path, std::string_view source)
{
    const ChildRun run = checked_run(compiler, path, source);
    CompilerOutput output = read_compiler_output(run.output, run.status);
    if (output.status != 0 && !output.stop)
        throw Failure{onepass_status::compiler_failure, compiler + " ended with status " + std::to_string(output.status)};
    return output;
}

}  // namespace

std::string compiler_path(const std::string& compiler)
{
    static const std::map<std::string, std::string> built = {
        {"progcomp", PROGCOMP_PATH}, {"spacedcomp", SPACEDCOMP_PATH}, {"barecomp", BARECOMP_PATH}};
    return our_program(built.at(compiler), compiler, BUILD_FOLDER);
}

std::string trace_variant_path(const std::string& compiler)
{
    static const std::map<std::string, std::string> built = {{"progcomp", PROGCOMP_TRACE_PATH},
                                                             {"spacedcomp", SPACEDCOMP_TRACE_PATH},
                                                             {"barecomp", BARECOMP_TRACE_PATH}};
    return our_program(built.at(compiler), std::filesystem::path{INSTALLED_TRACE_FOLDER} / (compiler + "_trace"),
                       BUILD_FOLDER);
}

Compiled compile_file(const std::string& file, const std::string& compiler)
{
    Compiled compiled{read_source(file), {}, std::nullopt, std::nullopt};
    compiled.output = run_compiler(compiler, compiler_path(compiler), compiled.source);
    const bool failed = compiled.output.error || compiled.output.stop;
    const std::string traced = trace_variant_path(compiler);
    // A good listing is looked at for text left unread only where the trace
    // variant is: without it onepass still builds and runs.
    if (!failed && access(traced.c_str(), X_OK) != 0) return compiled;

    // Where it stopped, or stopped reading, as the playground finds it: from
    // one run of the trace variant, its trace read as it comes and not kept,
    // so that a source of any length is placed.
    TraceReader reader(0);
    checked_run(compiler + "_trace", traced, compiled.source, [&reader](std::string_view bytes) { reader.take(bytes); });
    const CompileTrace trace = reader.finish();
    if (!trace.complete)
        throw Failure{onepass_status::compiler_failure, compiler + "_trace wrote no whole trace of its work"};
    const StopPosition stop = stop_position(compiled.source, trace.read, trace.met_end);
    if (failed)
        compiled.diagnostic = diagnose(file, compiler, compiled.source, compiled.output, stop);
    else
        compiled.unread_note = unread_text_note(file, compiler, compiled.source, stop);
    return compiled;
}

TracedRun run_trace_variant(const std::string& compiler, std::string_view source)
{
    TracedRun traced;
    bool trace_cut = false;
    // Past its limit the trace is no longer kept; the run ends within its time.
    traced.listing = checked_run(compiler + "_trace", trace_variant_path(compiler), source, [&](std::string_view bytes) {
                         trace_cut = trace_cut || traced.trace.size() + bytes.size() > compile_trace_limit;
                         if (!trace_cut) traced.trace.append(bytes);
                     }).output;
    if (trace_cut)
        throw Failure{onepass_status::compiler_failure,
                      compiler + "_trace wrote a trace over " + std::to_string(compile_trace_limit >> 20) + " MiB"};
    return traced;
}
