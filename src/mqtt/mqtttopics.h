#pragma once

// The topics the board goes out on, all under one prefix (factory
// "oxel/board"): <prefix>/board (the snapshot, retained), <prefix>/changes
// (the change messages), <prefix>/cells/LabA0 .. LabB23 (each character and
// separator cell's object, retained), <prefix>/lines/1..4 (each line as
// text, retained), <prefix>/screen (what the audience sees: "board",
// "pause", …, retained) and <prefix>/status ("online", and "offline" as the
// connection's will). retained() is the one list of the retained ones.

#include "board/board.h"

#include <QString>
#include <QStringList>

#include <array>

namespace oxel {

struct MqttTopics
{
    static constexpr auto FactoryPrefix = "oxel/board";

    QString board;
    QString changes;
    // By cell index: the character cells', then the separator cells'.
    std::array<QString, Board::Cells> cells;
    std::array<QString, Board::Cells> separators;
    std::array<QString, 4> lines;
    QString screen;
    QString status;

    // Every topic that holds a retained message while "Retain" is on.
    QStringList retained() const;

    // A prefix may not be empty nor hold the wildcards + and # or a NUL;
    // surrounding blanks and a trailing '/' are dropped first.
    static bool validPrefix(const QString &prefix);
    static QString normalisedPrefix(const QString &prefix);
    // The topics under a valid prefix.
    static MqttTopics under(const QString &prefix);
    // Every topic under the prefix that this program may have left a
    // retained message on: what a run with retain off clears.
    static QStringList retainedUnder(const QString &prefix);
};

} // namespace oxel
