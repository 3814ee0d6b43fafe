/*
 * Holds the fixed table of colour styles and has the compiler check its digits. preset turns a
 * caption and a run of digits into views, allWellFormed passes the rows of Table to wellFormed,
 * and the static_assert stops the build at a bad row. StylePresets then copies the checked table
 * for other files to use.
 */
#include "setup/stylepresets.h"

namespace oxel {

namespace {

// Adjacent literals in a row join into one string, so five pieces of nine digits arrive here as
// one set of 45 characters.
constexpr StylePreset preset(const char *caption, const char *colourSet)
{
    return StylePreset{QLatin1StringView(caption), QLatin1StringView(colourSet)};
}

// clang-format off
constexpr std::array<StylePreset, StylePresetCount> Table{{
    preset("Sunrise", "255255000" "000000100" "000000100" "255252000" "000000100"),
    preset("Snow",    "000000000" "255255255" "000000000" "255255255" "255255255"),
    preset("Night",   "255255255" "000000000" "255255255" "069062088" "000000000"),
    preset("Gras",    "255000124" "000128000" "171255000" "000092000" "000128000"),
    preset("Fruit",   "255255255" "114000000" "171255000" "163061114" "128000128"),
    preset("Sun",     "000000255" "255255000" "255000000" "255199000" "255255000"),
    preset("Petrol",  "255222176" "000128128" "255222176" "163061114" "000128128"),
    preset("Pigeon",  "217217217" "084084104" "217217217" "084084104" "217217217"),
    preset("Yello",   "255255000" "000000000" "200200000" "050050000" "000000000"),
    preset("Autumn",  "000000000" "196098000" "196098000" "114062000" "196098000"),
    preset("Taupe",   "255235213" "082065064" "255235213" "102085085" "137124118"),
    preset("Plum",    "000150170" "129028090" "000000118" "163061114" "000062000"),
    preset("Blues",   "196199255" "082078216" "255255255" "098101255" "035018216"),
    preset("RGB",     "255000000" "000000255" "000255000" "035018255" "035018216"),
    preset("Aqua",    "148255255" "255000000" "148255255" "000000000" "255000000"),
    preset("Neon",    "255000190" "000255000" "255000190" "000255000" "000255000"),
}};
// clang-format on

// A mistyped set would be read silently with a wrong or zero channel.
constexpr bool wellFormed(const StylePreset &p)
{
    // The length test comes first so that the reads below stay inside the string. A row left out
    // of Table has an empty set and fails here too.
    if (p.colourSet.size() != 45)
        return false;
    for (qsizetype i = 0; i < p.colourSet.size(); i += 3) {
        const char *d = p.colourSet.data() + i;
        for (int k = 0; k < 3; ++k)
            if (d[k] < '0' || d[k] > '9')
                return false;
        // For "256" this gives 200 + 50 + 6 = 256, and the set is refused.
        if ((d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0') > 255)
            return false;
    }
    return true;
}

constexpr bool allWellFormed()
{
    for (const StylePreset &p : Table)
        if (!wellFormed(p))
            return false;
    return true;
}
static_assert(allWellFormed());

} // namespace

const std::array<StylePreset, StylePresetCount> StylePresets = Table;

} // namespace oxel
