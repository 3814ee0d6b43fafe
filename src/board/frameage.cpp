/*
 * Turns a frame count and the last frame's age into a status text and a silent flag, picking the
 * units by size.
 */
#include "board/frameage.h"

namespace oxel {

FrameAge frameAge(quint64 frames, std::chrono::steady_clock::duration age)
{
    using namespace std::chrono;
    if (frames == 0)
        return {QStringLiteral("Noch kein Bild empfangen"), true};
    const qint64 s = std::max<qint64>(duration_cast<seconds>(age).count(), 0);
    QString ago;
    if (s < 60)
        ago = QStringLiteral("%1 s").arg(s);
    else if (s < 3600)
        ago = QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    else
        ago = QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
    // The flag compares the uncut age: 4.9 s reads "4 s" and is not yet silent.
    return {QStringLiteral("Letztes Bild vor ") + ago, age >= SilentAfter};
}

} // namespace oxel
