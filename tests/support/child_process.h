#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

#include "run_program.h"

// A program started on descriptors of the test's choosing, and its end.

struct ChildStreams {
    int input = -1;    // each -1: the program finds the stream closed
    int output = -1;
    int errors = -1;
    std::optional<rlim_t> file_size_limit;
};

// Runs the program with SIGINT, SIGPIPE and SIGXFSZ at their defaults,
// whatever the test ignores; throws when it cannot fork.
pid_t start_child(const std::string& path, const ChildStreams& streams);

// The end of a started program, seen through a descriptor that poll()
// finds readable once the program has ended: waiting for it takes no sleep,
// and a signal sent through it cannot reach a later process of its number.
// A program still running when this goes is killed and collected.
class WatchedChild {
public:
    explicit WatchedChild(pid_t child);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    pid_t pid() const { return pid_; }
    int descriptor() const { return pidfd_; }
    bool ended() const { return ended_; }
    // Collects the exit status once the program has ended; true once it has.
    bool collect();
    // True when the program ended before the deadline.
    bool await(std::chrono::steady_clock::time_point deadline);
    // Sends the signal unless the program has ended.
    void signal(int number) const;
    void kill_and_collect();
    // The exit status or the signal that ended the program.
    void record(ProgramRun& run) const;

private:
    pid_t pid_;
    int pidfd_;
    int wait_status_ = 0;
    bool ended_ = false;
};
