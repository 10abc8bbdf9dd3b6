/*
 * Joins tool and message into one string before writing it, and passes the failure's status back
 * to the caller.
 */
#include "command_failure.h"

#include <unistd.h>

#include "whole_write.h"

void report_failure(std::string_view tool, std::string_view message)
{
    write_fully(STDERR_FILENO, std::string{tool} + ": " + std::string{message} + "\n");
}

int reported(std::string_view tool, const CommandFailure& failure)
{
    report_failure(tool, failure.what());
    return failure.status;
}
