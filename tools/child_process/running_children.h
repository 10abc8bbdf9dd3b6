#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// Every child the tools start, from its start until it is reaped: started
// without a shell, with an empty signal mask and every signal at its default
// action, whatever its parent holds back or ignores; listed so that a signal
// handler can end them all.

struct ChildCommand {
    std::vector<std::string> arguments;  // the program first
    bool search_path = false;            // looked up on PATH and run with this environment; else run at its path with none
    bool own_group = false;              // leads a process group of its own, ended whole
};

// The descriptors the child gets as its standard streams and, when not -1,
// as its descriptor 3; -1 for standard input or output leaves that stream
// closed, -1 for standard error is /dev/null, and errors_with_output makes
// it a copy of standard output.
struct ChildDescriptors {
    int input = -1, output = -1, errors = -1, trace = -1;
    bool errors_with_output = false;
};

class ChildNotStarted : public std::runtime_error {
public:
    ChildNotStarted(const std::string& program, int error);
    int error;  // as errno gave it
};

// A started child, listed until it is reaped: ended and reaped however its
// owner leaves.
class RunningChild {
public:
    // Throws ChildNotStarted when the program cannot start, and
    // std::runtime_error when no child may be started now.
    RunningChild(const ChildCommand& command, const ChildDescriptors& streams);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Readable once the child has exited.
    int exit_descriptor() const { return pidfd_; }
    pid_t pid() const { return pid_; }
    // Ends the child with SIGKILL, its group with it when it leads one.
    void end() const;
    // Once the child has exited: ends what it left in its group and, in a
    // child subreaper, every descendant it left.
    void end_what_it_left() const;
    // Waits until the child has exited, ends what it left, and reaps it.
    struct Exit {
        int wait_status = 0;
        rusage usage{};
    };
    Exit reap();

private:
    pid_t pid_ = -1;
    bool own_group_ = false;
    std::optional<std::size_t> slot_;
    int pidfd_ = -1;
    bool reaped_ = false;
};

// Makes this process the reaper of every orphaned descendant, so that what
// a child starts in a session or group of its own is ended with it too.
void become_child_subreaper();

// Ends every listed child (with its group when it leads one) and waits until
// each has exited; a start in progress is waited for and ended too, and in a
// child subreaper every orphaned descendant is ended as well. Safe in a
// signal handler and from any thread.
void end_child_runs() noexcept;

// No child starts after this; for a program about to end. Safe in a signal
// handler.
void refuse_child_starts() noexcept;
