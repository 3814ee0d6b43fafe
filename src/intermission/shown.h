#pragma once

// What the audience sees on the display: the board (the factory choice), the
// slides of a folder, a message, the time of day or black. Each has a name
// that is stored and sent ("board", "pause", …) and a German label for the
// operator ("Tafel", "Pause", …).

#include <QString>
#include <QStringView>
#include <Qt>

#include <array>
#include <optional>

namespace oxel {

enum class Shown { Board, Pause, Text, Clock, Black };

inline constexpr std::array<Shown, 5> AllShown{Shown::Board, Shown::Pause, Shown::Text, Shown::Clock,
                                               Shown::Black};

// "board", "pause", "text", "clock", "black".
QString shownName(Shown shown);
// The choice a name stands for (as stored, sent or typed on the command
// line; case does not matter); nothing for any other text.
std::optional<Shown> shownNamed(QStringView name);
// "Tafel", "Pause", "Text", "Uhr", "Schwarz".
QString shownLabel(Shown shown);

// The keys of the display window that switch (none of them hides it):
// b "Tafel", p "Pause", t "Text", u "Uhr", s "Schwarz", typed without Alt,
// Ctrl or a logo key.
std::optional<Shown> shownForKey(Qt::KeyboardModifiers modifiers, QStringView text);

// A message has one to three lines of at most 200 characters in all.
inline constexpr int MaxMessageLength = 200;
inline constexpr int MaxMessageLines = 3;

// Why a message cannot be shown (German), empty when it can.
QString messageProblem(QStringView text);
// The message as it is shown: line ends made "\n", the lines trimmed,
// empty lines at either end dropped.
QString normalisedMessage(QStringView text);
// A message from a source that cannot be asked again (the settings store,
// the command line): normalised and cut to three lines and 200 characters.
QString heldMessage(QStringView text);

} // namespace oxel
