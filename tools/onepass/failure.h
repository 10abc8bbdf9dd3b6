#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_failure.h"
#include "whole_write.h"

// A failure of onepass's own, with its exit status (onepass_status.h).
using Failure = CommandFailure;

// "onepass: message" on standard error.
void report_failure(std::string_view message);

// Each as "onepass: note: NOTE" on standard error; a note changes no status.
void report_notes(const std::vector<std::string>& notes);

// Writes all of the text to standard output, or throws the Failure; when
// the reader has closed it, ends onepass by SIGPIPE, as other tools end.
void write_standard_output(std::string_view text);
