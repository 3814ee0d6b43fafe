#pragma once

// The four lines as text, read from a snapshot of the web feed
// (docs/web-feed.md, "lines", made by lineText): the board as it was when
// the snapshot was built, not as it is when another thread gets to it.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace oxel {

using LineTexts = std::array<QString, 4>;

// Nothing for a text that is no snapshot with four lines.
std::optional<LineTexts> snapshotLines(const QByteArray &snapshot);

// The snapshot's "screen" (what the audience sees), empty when it has none.
QByteArray snapshotScreen(const QByteArray &snapshot);

} // namespace oxel
