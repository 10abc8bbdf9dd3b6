#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// How asmrun, onepass and onepass conform refuse and fail: a CommandFailure
// thrown with the exit status, reported once where the command ends as
// "TOOL: message" on standard error.
struct CommandFailure : std::runtime_error {
    CommandFailure(int status_, const std::string& message) : std::runtime_error(message), status(status_) {}
    int status;
};

// "TOOL: message" on standard error; nothing is left to tell a failure of
// standard error to, and the status says it.
void report_failure(std::string_view tool, std::string_view message);

// The failure reported; its status.
int reported(std::string_view tool, const CommandFailure& failure);
