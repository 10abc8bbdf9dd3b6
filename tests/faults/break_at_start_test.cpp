// A keyboard break while a program is still starting, before its main has
// run, ends the run as any break does: status 255, no output.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run_program.h"

extern char** environ;

namespace {

struct StartedRun {
    int wait_status = 0;
    std::string output;
};

// Runs the program with the slow library preloaded, and sends the break
// once the library's constructor has begun.
StartedRun break_while_starting(const std::string& program)
{
    int started[2];
    int output[2];
    if (pipe(started) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    // Above 3, so that none of them is the descriptor the child gets as 3.
    for (int* end : {&started[0], &started[1], &output[0], &output[1]}) {
        const int moved = fcntl(*end, F_DUPFD_CLOEXEC, 10);
        close(*end);
        *end = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, started[1], 3);

    std::vector<std::string> environment{"LD_PRELOAD=" SLOW_START_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0"};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (!std::string_view{*variable}.starts_with("LD_PRELOAD=") &&
            !std::string_view{*variable}.starts_with("ASAN_OPTIONS="))
            environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};

    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(started[1]);
    close(output[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    char byte = 0;
    const bool constructor_ran = read(started[0], &byte, 1) == 1;
    close(started[0]);
    kill(child, SIGINT);
    StartedRun run;
    char block[4096];
    for (ssize_t got; (got = read(output[0], block, sizeof block)) > 0;) run.output.append(block, static_cast<std::size_t>(got));
    close(output[0]);
    waitpid(child, &run.wait_status, 0);
    if (!constructor_ran) throw std::runtime_error("the preloaded library did not run");
    return run;
}

class BreakAtStart : public testing::TestWithParam<const char*> {};

TEST_P(BreakAtStart, EndsWith255BeforeMainHasRun)
{
    const StartedRun run = break_while_starting(compiler_path(GetParam()));
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << "ended by signal " << WTERMSIG(run.wait_status);
    EXPECT_EQ(WEXITSTATUS(run.wait_status), 255);
    EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, BreakAtStart, testing::Values("progcomp", "spacedcomp", "barecomp"));

}  // namespace
