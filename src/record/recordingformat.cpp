/*
 * Turns timed bytes into lines of text and back, keeping no state between calls. appendLine()
 * writes one finished line at the end of a string; parse() takes the text apart line by line and
 * stops at the first one that breaks the format. A missing line feed marks the last line as cut
 * short, and only there does parse() forgive an incomplete end.
 */
#include "record/recordingformat.h"

namespace oxel::recording {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// Returns -1 for anything but a hexadecimal digit. Lower case is read as well, though appendLine()
// writes upper case.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "12.345678" to microseconds; false unless exactly six decimals follow the point.
bool parseTime(std::string_view text, long long &micros)
{
    const std::size_t point = text.find('.');
    // At most 12 digits before the point and six after it make 18, which a long long holds without
    // overflow. A point at the very start is refused.
    if (point == std::string_view::npos || point == 0 || text.size() - point - 1 != 6 || point > 12)
        return false;
    // Skipping the point makes the digits microseconds: "12.345678" becomes 12345678. A sign or a
    // second point fails the digit check.
    long long value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    micros = value;
    return true;
}

} // namespace

void appendLine(std::string &out, long long micros, const std::uint8_t *bytes, std::size_t count)
{
    // The digit loops need a value of zero or more; a negative remainder would give characters
    // that are no digits.
    if (micros < 0)
        micros = 0;
    char time[32];
    std::size_t n = 0;
    // Six decimals, then the whole seconds, written backwards.
    long long rest = micros;
    for (int digit = 0; digit < 6; ++digit) {
        time[n++] = char('0' + rest % 10);
        rest /= 10;
    }
    time[n++] = '.';
    // Runs at least once, so times below a second get their "0": 13512 is stored as "215310.0" and
    // copied out backwards as "0.013512".
    do {
        time[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    // The exact length is known here: the time, three characters a byte and the line feed. One
    // resize then lets the rest write through a plain pointer.
    const std::size_t start = out.size();
    out.resize(start + n + 3 * count + 1);
    char *p = out.data() + start;
    while (n > 0)
        *p++ = time[--n];
    for (std::size_t i = 0; i < count; ++i) {
        *p++ = ' ';
        *p++ = Hex[bytes[i] >> 4];
        *p++ = Hex[bytes[i] & 15];
    }
    *p = '\n';
}

bool parse(std::string_view text, std::vector<Chunk> &chunks, std::string &error)
{
    chunks.clear();
    std::size_t lineNumber = 0;
    long long last = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const bool complete = end != std::string_view::npos;
        std::string_view line = text.substr(0, complete ? end : text.size());
        text.remove_prefix(complete ? end + 1 : text.size());
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (lineNumber == 1) {
            if (line != FirstLine) {
                error =
                    "line 1: not a recording of the line (it starts with \"" + std::string(FirstLine) + "\")";
                return false;
            }
            continue;
        }
        if (line.empty() || line.front() == '#')
            continue;

        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            // The last line, cut before its first byte, holds nothing.
            if (!complete)
                break;
            error = "line " + std::to_string(lineNumber) + ": a time without bytes";
            return false;
        }
        Chunk chunk;
        if (!parseTime(line.substr(0, blank), chunk.micros)) {
            error = "line " + std::to_string(lineNumber) + ": the time is not seconds with six decimals";
            return false;
        }
        // Equal times pass, because a flush can split bytes that arrived together into two lines.
        if (chunk.micros < last) {
            error = "line " + std::to_string(lineNumber) + ": the time goes back";
            return false;
        }
        std::string_view rest = line.substr(blank);
        // Takes a blank and two digits at a time and stops at the first group that does not fit. A
        // last line cut to " 02 3" yields the byte 02 and leaves " 3", which is dropped; in a
        // complete line the same leftover is an error.
        while (rest.size() >= 3 && rest[0] == ' ') {
            const int high = hexValue(rest[1]);
            const int low = hexValue(rest[2]);
            if (high < 0 || low < 0)
                break;
            chunk.bytes.push_back(std::uint8_t(high * 16 + low));
            rest.remove_prefix(3);
        }
        // A cut last line may end in half a byte; any other leftover is wrong.
        if (!rest.empty() && complete) {
            error = "line " + std::to_string(lineNumber) + ": bytes are two hexadecimal digits after a blank";
            return false;
        }
        // A cut line without one whole byte ends the reading successfully, with the chunks before
        // it.
        if (chunk.bytes.empty()) {
            if (!complete)
                break;
            error = "line " + std::to_string(lineNumber) + ": a time without bytes";
            return false;
        }
        last = chunk.micros;
        chunks.push_back(std::move(chunk));
    }
    // Only an empty text gets here without a line counted; the first line alone is a valid
    // recording without chunks.
    if (lineNumber == 0) {
        error = "the file is empty";
        return false;
    }
    return true;
}

} // namespace oxel::recording
