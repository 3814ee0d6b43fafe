#pragma once

// The swatch palettes and the sixteen style presets written out by hand from
// the design's tables, so that a mistyped value in the program's own tables
// fails a test instead of being read back as expected.

#include "board/rgb.h"

namespace oxel::test {

struct SwatchRow
{
    Rgb colour; // what the swatch shows
    Rgb target; // where its click walks the group
};

// Groups 1 (digits foreground) and 3 (text foreground).
inline constexpr SwatchRow ForegroundSwatches[8] = {
    {{255, 255, 0}, {255, 255, 0}}, {{217, 217, 217}, {217, 217, 217}},
    {{0, 255, 255}, {0, 255, 255}}, {{255, 222, 176}, {255, 222, 176}},
    {{170, 255, 0}, {171, 255, 0}}, {{245, 115, 255}, {245, 115, 255}},
    {{241, 92, 84}, {250, 92, 84}}, {{35, 18, 216}, {36, 18, 217}},
};

// Groups 2 (digits background) and 4 (text background).
inline constexpr SwatchRow BackgroundSwatches[8] = {
    {{0, 0, 0}, {0, 0, 0}},
    {{22, 99, 63}, {22, 99, 63}},
    {{147, 96, 63}, {147, 96, 63}},
    {{163, 61, 114}, {163, 61, 114}},
    {{132, 229, 239}, {132, 229, 239}},
    {{255, 214, 107}, {255, 214, 107}},
    {{193, 193, 193}, {193, 193, 193}},
    {{84, 84, 104}, {84, 84, 104}},
};

// Group 5 (screen).
inline constexpr SwatchRow ScreenSwatches[12] = {
    {{255, 255, 255}, {255, 255, 255}}, {{217, 217, 217}, {217, 217, 217}},
    {{0, 128, 0}, {0, 128, 0}},         {{0, 128, 128}, {0, 128, 128}},
    {{128, 0, 128}, {128, 0, 128}},     {{245, 115, 255}, {245, 115, 255}},
    {{241, 92, 84}, {245, 92, 84}},     {{35, 18, 216}, {35, 18, 216}},
    {{255, 255, 0}, {255, 255, 0}},     {{64, 64, 64}, {64, 64, 64}},
    {{128, 0, 0}, {128, 0, 0}},         {{0, 0, 0}, {0, 0, 0}},
};

struct PresetRow
{
    const char *caption;
    // The RgbCodes of groups 1 to 5.
    const char *groups[5];
};

inline constexpr PresetRow StylePresetTable[16] = {
    {"Sunrise", {"255255000", "000000100", "000000100", "255252000", "000000100"}},
    {"Snow", {"000000000", "255255255", "000000000", "255255255", "255255255"}},
    {"Night", {"255255255", "000000000", "255255255", "069062088", "000000000"}},
    {"Gras", {"255000124", "000128000", "171255000", "000092000", "000128000"}},
    {"Fruit", {"255255255", "114000000", "171255000", "163061114", "128000128"}},
    {"Sun", {"000000255", "255255000", "255000000", "255199000", "255255000"}},
    {"Petrol", {"255222176", "000128128", "255222176", "163061114", "000128128"}},
    {"Pigeon", {"217217217", "084084104", "217217217", "084084104", "217217217"}},
    {"Yello", {"255255000", "000000000", "200200000", "050050000", "000000000"}},
    {"Autumn", {"000000000", "196098000", "196098000", "114062000", "196098000"}},
    {"Taupe", {"255235213", "082065064", "255235213", "102085085", "137124118"}},
    {"Plum", {"000150170", "129028090", "000000118", "163061114", "000062000"}},
    {"Blues", {"196199255", "082078216", "255255255", "098101255", "035018216"}},
    {"RGB", {"255000000", "000000255", "000255000", "035018255", "035018216"}},
    {"Aqua", {"148255255", "255000000", "148255255", "000000000", "255000000"}},
    {"Neon", {"255000190", "000255000", "255000190", "000255000", "000255000"}},
};

// Red, green and blue of one nine-digit code, read without the program's
// own reader.
constexpr Rgb fromCode(const char *code)
{
    const auto field = [code](int at) {
        return (code[at] - '0') * 100 + (code[at + 1] - '0') * 10 + (code[at + 2] - '0');
    };
    return Rgb{field(0), field(3), field(6)};
}

} // namespace oxel::test
