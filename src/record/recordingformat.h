#pragma once

// The text format of a recording of the line: every byte received, with the
// time it arrived. Plain C++, so that the simulator replays what the program
// records with the same reader.
//
//   # oxel-display recording 1
//   # started 2026-12-20T10:15:03.120+01:00
//   0.000000 02 31 9F 32 03
//   0.013512 02 34
//
// The first line names the format. Lines starting with '#' are remarks. Every
// other line holds the bytes that arrived together: the time since the
// recording started in seconds with six decimals, then each byte as two
// upper-case hexadecimal digits, separated by single blanks. Times never go
// back. A file that ends in the middle of a line (a full disk) keeps the
// complete bytes of that line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oxel::recording {

inline constexpr std::string_view FirstLine = "# oxel-display recording 1";

struct Chunk
{
    long long micros = 0; // since the recording started
    std::vector<std::uint8_t> bytes;
};

// Appends one line for bytes that arrived together.
void appendLine(std::string &out, long long micros, const std::uint8_t *bytes, std::size_t count);

// Reads a whole recording. False, with the reason and the line's number in
// `error`, when the text is no recording; then `chunks` holds the lines before.
bool parse(std::string_view text, std::vector<Chunk> &chunks, std::string &error);

} // namespace oxel::recording
