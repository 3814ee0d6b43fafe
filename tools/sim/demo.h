#pragma once

// The frames of the simulator's demo, a race against the clock. The lines
// follow the program's factory captions: line 1 the start number of the
// runner on course ("Startnummer:"), line 2 their running time
// ("Laufzeit:"), line 3 the speed of the last runner home ("Speed:"), line 4
// that runner's finish time.

#include <string>

namespace oxelsim {

// The demo's course, for the speed on line 3.
inline constexpr int DemoCourseMetres = 100;

// A running time as the device shows it: "12:34.56", " 1:02.50", "   7.25".
std::string formatTime(long long centis);
// Right-aligned in six cells: "   117".
std::string formatStartNumber(long number);
// Kilometres an hour over the demo's course, one decimal: "   24.0".
std::string formatSpeed(long long centis);

// One frame in the frame notation; lastCentis 0 while nobody has finished.
std::string demoFrame(long startNumber, long long runningCentis, long long lastCentis);

} // namespace oxelsim
