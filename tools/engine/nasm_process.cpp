#include "nasm_process.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// nasm's exit status, or 128 and the signal that ended it.
int exit_status(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

std::optional<NasmRun> run_nasm(const std::filesystem::path& dir, const ChildWatch& watch)
{
    const auto deadline = deadline_of(watch);
    const std::string source = (dir / "program.asm").string();
    const std::string image = (dir / "program.bin").string();
    const std::string listing = (dir / "program.lst").string();
    const std::string messages = (dir / "nasm.out").string();

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(actions.get(), 1, 2);

    std::vector<std::string> arguments = {"nasm", "-f", "bin", "-Werror", "-o", image, "-l", listing, source};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawnp(&child, "nasm", actions.get(), nullptr, argv.data(), environ) != 0) return std::nullopt;
    NasmRun run;
    const ChildExit exit = await_child(child, watch, deadline);
    if (exit.end == ChildEnd::timed_out)
        throw ChildStopped{exit.end, "the assembler ran past its limit of " + std::to_string(watch.time_limit.count()) + " ms"};
    if (exit.end == ChildEnd::abandoned) throw ChildStopped{exit.end, "the assembler was stopped: the request was abandoned"};
    run.status = exit_status(exit.wait_status);
    std::ifstream output{messages, std::ios::binary};
    run.messages.assign(std::istreambuf_iterator<char>{output}, std::istreambuf_iterator<char>{});
    return run;
}
