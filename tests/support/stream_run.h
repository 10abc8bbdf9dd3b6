#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "run_program.h"

// Runs a program with its standard streams on the kinds of file a user may
// hand it, failing ones included.

enum class InputStream {
    regular_file,
    pipe,
    terminal,
    directory,
    closed,
    nonblocking_pipe,      // left non-blocking by the caller, and fed only once the program waits on it
};

enum class OutputStream {
    regular_file,
    pipe,
    terminal,
    full_device,           // /dev/full: every write fails
    closed,
    pipe_closed_by_reader, // the reader takes output_bytes, then closes
    size_limited_file,     // a regular file, the child's file size limit output_bytes
    nonblocking_pipe,      // left non-blocking by the caller, of 4096 bytes, read only once it is full
};

// What follows the input on a pipe or terminal: its end (the pipe closed,
// the end-of-file key typed), or, once the program waits in a read for more,
// SIGINT or the terminal hung up.
enum class AfterInput { end, interrupt_when_waiting, hang_up_when_waiting };

struct StreamSetup {
    InputStream input = InputStream::regular_file;
    OutputStream output = OutputStream::regular_file;
    std::size_t output_bytes = 0;
    AfterInput after_input = AfterInput::end;
    std::chrono::milliseconds time_limit{20000};
};

// The output is what reached the output stream, where it can be read back
// (nothing for /dev/full and a closed output). Bytes pass terminals
// unchanged: no echo, translation or signal keys; an input terminal edits
// lines, so its input arrives line by line.
struct StreamRun : ProgramRun {
    // What had reached the output when the program waited for more input,
    // for a run that waits.
    std::string output_while_waiting;
};

StreamRun run_on_streams(const std::string& path, std::string_view input, const StreamSetup& setup);
