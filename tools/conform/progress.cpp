/*
 * Shows how far a run has come, in a form the constructor settles by asking whether the stream is
 * a terminal. The rate is the average since construction. No lock is taken, so calls from several
 * threads must be serialised by the caller.
 */
#include "progress.h"

#include <string>
#include <unistd.h>

namespace {
constexpr std::size_t bar_width = 30;
}

Progress::Progress(std::FILE* out, std::size_t total)
    : out_{out}, total_{total}, terminal_{isatty(fileno(out)) == 1}
{
}

void Progress::show(std::size_t done, std::size_t failed)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    if (terminal_) {
        // `done` must not exceed the total, or the count of dots below wraps.
        const std::size_t filled = total_ == 0 ? bar_width : done * bar_width / total_;
        const std::string bar = std::string(filled, '#') + std::string(bar_width - filled, '.');
        std::fprintf(out_, "\r[%s] %zu/%zu  %zu failed  %.0f cases/s ", bar.c_str(), done, total_, failed, rate);
        std::fflush(out_);
        return;
    }
    // Multiplying avoids rounding: with 25 cases the first line comes at 3, as 30 >= 25. The loop
    // then skips each tenth already reached, so a jump prints one line; after the last tenth
    // next_line_ is 11 and nothing more is printed.
    if (total_ == 0 || done * 10 < next_line_ * total_) return;
    while (next_line_ <= 10 && done * 10 >= next_line_ * total_) ++next_line_;
    std::fprintf(out_, "%zu/%zu cases, %zu failed, %.0f cases/s\n", done, total_, failed, rate);
    std::fflush(out_);
}

void Progress::finish()
{
    if (!terminal_) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(bar_width + 60), "");
    std::fflush(out_);
}
