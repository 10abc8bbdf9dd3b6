#pragma once

#include <cstdint>

// Follows a chunked request body byte by byte as RFC 9112 frames it: each
// chunk's size in hexadecimal digits alone (16 at most), its extensions
// (";name" or ";name=value", a token or a quoted string, blanks allowed
// before ";" and around "="), CR LF after the size line and after the data; the
// last chunk of size 0, the trailer fields, the empty line. Anything else
// is a fault: the body's end is never guessed at.
class ChunkFraming {
public:
    enum class Byte {
        body,    // a byte of the framing or the data, handed on to the library's reader
        hidden,  // a byte of a trailer field, which the library does not read: not handed on
        end,     // the last byte of the body, handed on
        fault,   // the framing is broken: the request is refused and the connection ended
    };

    Byte take(char c);

private:
    enum class State {
        size_start, size, blanks_after_size, extension_start, extension_name, blanks_after_name, value_start,
        token_value, quoted_value, quoted_pair, quoted_end, blanks_after_value, size_line_end, data, data_cr, data_lf,
        trailer_start, trailer_name, trailer_value, trailer_lf, end_lf, ended,
    };

    Byte after_size_line_part(char c);
    Byte blanks_before_extension(char c);

    State state_ = State::size_start;
    int digits_ = 0;
    std::uint64_t left_ = 0;  // of the chunk's size, then of its data
};
