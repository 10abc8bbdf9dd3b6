#include "compile_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "child_run.h"
#include "failure.h"
#include "listing_map.h"
#include "onepass_status.h"
#include "run_limits.h"

namespace {

// A source past this is refused before it fills memory (a device, say).
constexpr std::size_t max_source = 64 << 20;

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

std::filesystem::path own_folder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : executable.parent_path();
}

CompilerOutput run_compiler(const std::string& compiler, const std::string& path, std::string_view source)
{
    using onepass_status::compiler_failure;
    ChildRun run;
    try {
        run = run_child(path, source, {{program_time_limit}, listing_limit});
    } catch (const std::runtime_error& error) {
        throw Failure{compiler_failure, error.what()};
    }
    if (run.end == ChildEnd::timed_out)
        throw Failure{compiler_failure, compiler + " ran past its limit of " + std::to_string(program_time_limit.count()) + " ms"};
    if (run.output_cut)
        throw Failure{compiler_failure, compiler + " wrote a listing over " + std::to_string(listing_limit >> 10) + " KiB"};
    if (run.status < 0) throw Failure{compiler_failure, compiler + " was ended by a signal"};
    CompilerOutput output = read_compiler_output(run.output, run.status);
    if (output.status != 0 && !output.stop)
        throw Failure{compiler_failure, compiler + " ended with status " + std::to_string(output.status)};
    return output;
}

}  // namespace

std::string program_path(const std::string& name)
{
    static const std::map<std::string, std::string> built = {
        {"progcomp", PROGCOMP_PATH}, {"spacedcomp", SPACEDCOMP_PATH}, {"barecomp", BARECOMP_PATH}};
    const std::filesystem::path folder = own_folder();
    std::error_code error;
    if (std::filesystem::equivalent(folder, BUILD_FOLDER, error) && built.contains(name)) return built.at(name);
    return folder / name;
}

Compiled compile_file(const std::string& file, const std::string& compiler)
{
    Compiled compiled{read_source(file), {}, std::nullopt};
    const std::string path = program_path(compiler);
    if (access(path.c_str(), X_OK) != 0)
        throw Failure{onepass_status::compiler_failure, compiler + " not found: " + path + ": " + std::strerror(errno)};
    compiled.output = run_compiler(compiler, path, compiled.source);
    if (!compiled.output.error && !compiled.output.stop) return compiled;

    // The stop is found by compiling prefixes, one after another.
    const StopPosition stop = find_stop(
        compiled.source, compiled.output,
        [&](std::string_view prefix) { return run_compiler(compiler, path, prefix); },
        [](std::size_t count, const std::function<void(std::size_t)>& job) {
            for (std::size_t at = 0; at < count; ++at) job(at);
        });
    compiled.diagnostic = diagnose(file, compiler, compiled.source, compiled.output, stop);
    return compiled;
}
