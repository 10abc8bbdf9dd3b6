#pragma once

#include <string>
#include <string_view>

// Sources built in code, so that a row reads like what it tests.

inline std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// A program whose block holds the statements, followed by a line end.
inline std::string program(std::string_view statements)
{
    return "BEGIN " + std::string{statements} + " END.\n";
}
