#pragma once

// How long ago the device's last complete frame arrived, as the operator's
// monitor window says it: a device that went silent shows at a glance.

#include <QString>
#include <QtGlobal>

#include <chrono>

namespace oxel {

struct FrameAge
{
    QString text;
    // No frame for longer than a running device ever pauses.
    bool silent = false;
};

// From this long without a frame the device counts as silent.
inline constexpr std::chrono::seconds SilentAfter{5};

// `frames` completed so far, the last one `age` ago: "Noch kein Bild
// empfangen" before the first, then "Letztes Bild vor 12 s", "... vor 3 min
// 20 s", "... vor 2 h 5 min". A negative age (a clock read before the frame
// arrived) counts as none.
FrameAge frameAge(quint64 frames, std::chrono::steady_clock::duration age);

} // namespace oxel
