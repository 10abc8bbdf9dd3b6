/*
 * Runs a list of DOS programs in one DOSBox session and gives back what each printed and its exit
 * status. The programs are written under numbered names to a scratch folder that DOSBox mounts as
 * drive C, with a batch file that runs them in turn. The batch leaves an OUT and an ST file for
 * each program, and these are read back once DOSBox has ended. The number in the file name is all
 * that ties an outcome to its program.
 */
#include "dosbox_run.h"

#include <cstdio>
#include <filesystem>

#include "files.h"
#include "private_dir.h"
#include "run_program.h"

namespace {

// The time allowed grows with the list: 200 programs get 30000 + 200 * 100 = 50000 ms.
constexpr std::chrono::milliseconds start_up_limit{30000};
constexpr std::chrono::milliseconds limit_per_program{100};
// The exit statuses told apart, used both to write the batch file and to read its results. None
// may begin with the digits of another: with 50 in the list, status_in would take it for 5.
constexpr int statuses[] = {0, 5, 7};

// Gives P0000.COM, P0001.COM and so on, which fit DOS's limit of eight characters before the dot
// and three after.
std::string dos_name(std::size_t number, const char* extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "P%04zu.%s", number, extension);
    return name;
}

// What a program wrote, or nothing where it never ran.
std::string written(const std::filesystem::path& path)
{
    return std::filesystem::exists(path) ? file_bytes(path) : "";
}

// The shell opens a redirection even when the IF before it is false, so
// each status line appends: the file holds the line of the status that was.
std::string batch_file(const std::vector<DosProgram>& programs)
{
    std::string batch = "@ECHO OFF\r\n";
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string out = dos_name(i, "OUT"), st = dos_name(i, "ST");
        // A prefix is a DOS command that loads the program, such as "LOADFIX -520".
        const std::string prefix = programs[i].prefix.empty() ? "" : programs[i].prefix + " ";
        batch += prefix + dos_name(i, "COM") + " > " + out + "\r\n";
        // ERRORLEVEL n holds for n and everything above it, so a status needs two tests: 5 is "IF
        // ERRORLEVEL 5 IF NOT ERRORLEVEL 6". For 0 the upper test is enough. A status not in the
        // list echoes nothing and leaves the ST file empty.
        for (const int status : statuses)
            batch += (status == 0 ? std::string{"IF NOT ERRORLEVEL 1"}
                                  : "IF ERRORLEVEL " + std::to_string(status) + " IF NOT ERRORLEVEL " +
                                        std::to_string(status + 1)) +
                     " ECHO " + std::to_string(status) + " >> " + st + "\r\n";
    }
    return batch + "EXIT\r\n";
}

// The autoexec section mounts the folder and starts the batch file, so no one has to type. The
// path is quoted because it may hold blanks.
std::string configuration(const std::filesystem::path& drive)
{
    return "[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=max\n[mixer]\nnosound=true\n[speaker]\n"
           "pcspeaker=false\n[autoexec]\nmount c \"" +
           drive.string() + "\"\nc:\nRUN.BAT\nexit\n";
}

// Only the start of the text is compared, since ECHO adds a line end after the number. Empty text
// gives no status.
std::optional<int> status_in(const std::string& text)
{
    for (const int status : statuses)
        if (text.starts_with(std::to_string(status))) return status;
    return std::nullopt;
}

}  // namespace

DosBoxRun run_on_dosbox(const std::vector<DosProgram>& programs)
{
    const PrivateDir scratch;
    const std::filesystem::path drive = scratch.path() / "c";
    std::filesystem::create_directory(drive);
    for (std::size_t i = 0; i < programs.size(); ++i) write_file(drive / dos_name(i, "COM"), programs[i].bytes);
    write_file(drive / "RUN.BAT", batch_file(programs));
    write_file(scratch.path() / "dosbox.conf", configuration(drive));

    // DOSBox keeps its own settings under HOME: the scratch folder's.
    const RunSetup setup{.time_limit = start_up_limit + limit_per_program * programs.size(),
                         .arguments = {"HOME=" + scratch.path().string(), "SDL_VIDEODRIVER=dummy",
                                       "SDL_AUDIODRIVER=dummy", "dosbox", "-conf",
                                       (scratch.path() / "dosbox.conf").string(), "-noconsole"}};
    // The program started is env, which sets the variables and then looks for dosbox on PATH. Its
    // status 127 when it finds none is what the message below relies on.
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun dosbox = run_program("/usr/bin/env", "", setup);
    DosBoxRun run;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    run.finished = !dosbox.timed_out && dosbox.status == 0;
    if (dosbox.timed_out)
        run.problem = "DOSBox did not finish in " + std::to_string(setup.time_limit.count()) + " ms";
    else if (dosbox.status == 127)
        run.problem = "dosbox not found on PATH";
    else if (dosbox.status != 0)
        run.problem =
            "DOSBox exited with status " + std::to_string(dosbox.status) + ": " + dosbox.output + dosbox.errors;
    // Outcomes are gathered even when DOSBox failed or ran out of time, so there is one for each
    // program and callers can index them by program.
    for (std::size_t i = 0; i < programs.size(); ++i) {
        DosOutcome& outcome = run.programs.emplace_back();
        // The ST file appears once the batch gets past the program, whatever its status, because
        // the redirection creates it. The OUT file would not show this: it is there as soon as the
        // program starts.
        outcome.ran = std::filesystem::exists(drive / dos_name(i, "ST"));
        outcome.output = written(drive / dos_name(i, "OUT"));
        outcome.status = status_in(written(drive / dos_name(i, "ST")));
    }
    // The scratch folder removes only files of its own: the drive is a folder.
    std::error_code ignored;
    // This must come after the outcomes are read. The form that takes an error code does not
    // throw, so a failed removal does not lose the results.
    std::filesystem::remove_all(drive, ignored);
    return run;
}
