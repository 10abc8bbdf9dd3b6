#include "nasm_process.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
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

int wait_for(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::optional<NasmRun> run_nasm(const std::filesystem::path& dir)
{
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
    run.status = wait_for(child);
    std::ifstream output{messages, std::ios::binary};
    run.messages.assign(std::istreambuf_iterator<char>{output}, std::istreambuf_iterator<char>{});
    return run;
}
