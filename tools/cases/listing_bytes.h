#pragma once

#include <string>
#include <string_view>

// The exact bytes of listing lines, so a test row reads like a listing.

inline std::string instr(std::string_view text)
{
    return "\t" + std::string{text} + "\r\n";
}

inline std::string label(std::string_view name)
{
    return std::string{name} + ":\r\n";
}

inline std::string error_report(std::string_view message)
{
    return "\r\n\aError: " + std::string{message} + ".\r\n";
}

inline std::string expected(std::string_view what)
{
    return error_report(std::string{what} + " Expected");
}

inline std::string token_expected(std::string_view token)
{
    return expected("'" + std::string{token} + "'");
}

inline std::string comment_line(std::string_view name = "NONAME")
{
    return instr("; PROGRAM " + std::string{name});
}

inline std::string exit_sequence()
{
    return instr("MOV   AX,4C00h") + instr("INT   21h");
}

// Matches "Runtime error NNN at SSSS:OOOO." and a line end at the very end.
bool ends_with_runtime_stop(std::string_view output, int number);
std::string without_runtime_stop(std::string_view output);
