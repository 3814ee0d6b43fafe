#pragma once

// The topics the board goes out on, all under one prefix (factory
// "oxel/board"): <prefix>/board (the snapshot, retained), <prefix>/changes
// (the change messages), <prefix>/lines/1..4 (each line as text, retained)
// <prefix>/screen (what the audience sees: "board", "pause", …, retained)
// and <prefix>/status ("online", and "offline" as the connection's will).

#include <QString>

#include <array>

namespace oxel {

struct MqttTopics
{
    static constexpr auto FactoryPrefix = "oxel/board";

    QString board;
    QString changes;
    std::array<QString, 4> lines;
    QString screen;
    QString status;

    // A prefix may not be empty nor hold the wildcards + and # or a NUL;
    // surrounding blanks and a trailing '/' are dropped first.
    static bool validPrefix(const QString &prefix);
    static QString normalisedPrefix(const QString &prefix);
    // The topics under a valid prefix.
    static MqttTopics under(const QString &prefix);
};

} // namespace oxel
