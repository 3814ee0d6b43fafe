#pragma once

// Serial line settings: baud, parity, data bits, stop bits, written as in
// "19200,N,8,1". A text is read into the typed form once, where it is
// defined (at compile time for a constant); ports take only the typed form.

#include <QString>

#include <optional>
#include <string_view>

namespace oxel {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings
{
    int baud = 0;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    friend constexpr bool operator==(const LineSettings &, const LineSettings &) = default;
};

namespace detail {

constexpr std::string_view trimmed(std::string_view s)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// A whole number with an optional plus sign; nullopt for anything else or
// for more than fits in an int.
constexpr std::optional<int> wholeNumber(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 2147483647LL)
            return std::nullopt;
    }
    return int(value);
}

} // namespace detail

// "baud,parity,data bits,stop bits": a positive baud rate, parity N, E, O, M
// or S in either case, 5 to 8 data bits, stop bits 1, 1.5 or 2, blanks
// allowed around each part. Anything else gives nullopt.
constexpr std::optional<LineSettings> parseLineSettings(std::string_view text)
{
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        const auto comma = text.find(',');
        if ((comma == std::string_view::npos) != (i == 3))
            return std::nullopt;
        parts[i] = detail::trimmed(text.substr(0, comma));
        if (comma != std::string_view::npos)
            text.remove_prefix(comma + 1);
    }

    LineSettings settings;
    const std::optional<int> baud = detail::wholeNumber(parts[0]);
    if (!baud || *baud <= 0)
        return std::nullopt;
    settings.baud = *baud;

    if (parts[1].size() != 1)
        return std::nullopt;
    switch (parts[1].front()) {
    case 'N':
    case 'n': settings.parity = Parity::None; break;
    case 'E':
    case 'e': settings.parity = Parity::Even; break;
    case 'O':
    case 'o': settings.parity = Parity::Odd; break;
    case 'M':
    case 'm': settings.parity = Parity::Mark; break;
    case 'S':
    case 's': settings.parity = Parity::Space; break;
    default: return std::nullopt;
    }

    const std::optional<int> bits = detail::wholeNumber(parts[2]);
    if (!bits || *bits < 5 || *bits > 8)
        return std::nullopt;
    settings.dataBits = *bits;

    if (parts[3] == "1")
        settings.stopBits = StopBits::One;
    else if (parts[3] == "1.5")
        settings.stopBits = StopBits::OneAndHalf;
    else if (parts[3] == "2")
        settings.stopBits = StopBits::Two;
    else
        return std::nullopt;
    return settings;
}

// The settings written back as text, as in "19200,N,8,1".
inline QString formatLineSettings(const LineSettings &s)
{
    constexpr char parity[] = {'N', 'E', 'O', 'M', 'S'};
    const char *const stop[] = {"1", "1.5", "2"};
    return QStringLiteral("%1,%2,%3,%4")
        .arg(s.baud)
        .arg(QLatin1Char(parity[int(s.parity)]))
        .arg(s.dataBits)
        .arg(QLatin1StringView(stop[int(s.stopBits)]));
}

} // namespace oxel
