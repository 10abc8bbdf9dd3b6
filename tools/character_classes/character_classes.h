#pragma once

#include <string_view>

// The compilers' character classes, for the tools that read a source or a
// name as the compilers do: ASCII letters in either case, upper-cased as
// the compilers upper-case them, decimal digits, and the four blanks the
// spaced scanners skip between tokens.

inline constexpr std::string_view blank_bytes{" \t\r\n"};

inline bool is_blank(char c) { return blank_bytes.find(c) != std::string_view::npos; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool is_letter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }
