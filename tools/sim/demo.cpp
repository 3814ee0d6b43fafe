/*
 * Formats the numbers of a race as text and joins them with '|' into one frame. For values that
 * are not negative each field fills six cells, since points and colons take none, so digits keep
 * their places from frame to frame.
 */
#include "demo.h"

#include <cstdio>

namespace oxelsim {

std::string formatTime(long long centis)
{
    // Minutes wrap at 100. 75456 gives 12 minutes, 34 seconds and 56 hundredths: "12:34.56".
    const long long minutes = (centis / 6000) % 100;
    const long long seconds = (centis / 100) % 60;
    const long long hundredths = centis % 100;
    char text[16];
    if (minutes >= 10)
        std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", minutes, seconds, hundredths);
    else if (minutes >= 1)
        std::snprintf(text, sizeof text, " %lld:%02lld.%02lld", minutes, seconds, hundredths);
    else
        std::snprintf(text, sizeof text, "  %2lld.%02lld", seconds, hundredths);
    return text;
}

std::string formatStartNumber(long number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%6ld", number % 1000000);
    return text;
}

std::string formatSpeed(long long centis)
{
    // Blanks for no time, which also keeps zero out of the division. 1500 hundredths give 100 *
    // 360 / 1500 = 24.0.
    if (centis <= 0)
        return "      ";
    // The point is a mark on the digit before it: six cells take seven characters.
    const double kmh = DemoCourseMetres * 360.0 / double(centis);
    char text[16];
    std::snprintf(text, sizeof text, "%7.1f", kmh < 9999.9 ? kmh : 9999.9);
    return text;
}

std::string demoFrame(long startNumber, long long runningCentis, long long lastCentis)
{
    const std::string blank = "      ";
    return formatStartNumber(startNumber) + "|" + formatTime(runningCentis) + "|" +
           (lastCentis > 0 ? formatSpeed(lastCentis) : blank) + "|" +
           (lastCentis > 0 ? formatTime(lastCentis) : blank);
}

} // namespace oxelsim
