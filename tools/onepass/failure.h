#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A failure of onepass's own, with its exit status (onepass_status.h).
struct Failure : std::runtime_error {
    Failure(int status_, const std::string& message) : std::runtime_error(message), status(status_) {}
    int status;
};

// "onepass: message" on standard error.
void report_failure(std::string_view message);

// Writes all of the text; false when a write fails.
bool write_all(int descriptor, std::string_view text);

// Writes all of the text to standard output, or throws the Failure.
void write_standard_output(std::string_view text);
