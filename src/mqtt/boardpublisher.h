#pragma once

// What the broker gets of the feed's states: what a subscriber needs, not
// the board at every frame. Taken on the broker client's thread, from the
// feed's newest state (FeedMirror, so states that went by unseen are
// merged into one):
//
// - <prefix>/changes: the change message from the last state published,
//   at most one per state taken (a snapshot after a new connection);
// - <prefix>/cells/ID: each character and separator cell whose object
//   changed, retained;
// - <prefix>/lines/n: each line whose text changed, retained;
// - <prefix>/board: the whole snapshot, retained: at once when anything
//   but the cells changed (layout, window, panels, captions, footer), else
//   at most once every `boardInterval` while the cells change, and once
//   more after the last change, so it is never that much behind the board
//   and exact once the board rests.
//
// States closer together than `roundInterval` wait in the feed's slot, the
// newer replacing the older: the program cannot see how far the broker and
// its subscribers are behind, so a flood goes out as at most one round per
// interval instead of one per read (their queues would hold seconds).
//
// A late subscriber so gets the board (its slow parts exact), the cells on
// top of it (exact) and the lines. Pure: no broker, no clock of its own.

#include "mqtt/mqtttopics.h"
#include "web/feedmirror.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace oxel {

class FeedConsumer;

struct Publication
{
    QString topic;
    QByteArray payload;
    // On a retained topic (retained only while the setting "Retain" holds).
    bool retained = false;

    friend bool operator==(const Publication &, const Publication &) = default;
};

class BoardPublisher
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds BoardInterval{1000};
    // Well below the time between two frames at the line's pace.
    static constexpr std::chrono::milliseconds RoundInterval{10};

    explicit BoardPublisher(MqttTopics topics, std::chrono::milliseconds boardInterval = BoardInterval,
                            std::chrono::milliseconds roundInterval = {});

    struct Round
    {
        std::vector<Publication> messages;
        // A state was taken from the feed, and how many went by unseen.
        bool took = false;
        int superseded = 0;
    };

    // The newest state of `consumer`, if there is one, and what is due at
    // `now`. With `announce` (a new connection: the broker may know
    // nothing) every retained topic goes out again and the changes get the
    // snapshot, as long as there is a board to tell.
    Round publish(FeedConsumer &consumer, bool announce, Clock::time_point now);

    // When publish() has something due without a new state (the board
    // after the cells changed, a state held back), if ever.
    std::optional<Clock::time_point> nextDue() const;

private:
    void publishBoard(Round &round, Clock::time_point now);

    MqttTopics m_topics;
    std::chrono::milliseconds m_boardInterval;
    std::chrono::milliseconds m_roundInterval;
    FeedMirror m_mirror;
    std::array<QString, 4> m_lines;
    QByteArray m_screen;
    bool m_boardBehind = false;
    std::optional<Clock::time_point> m_boardAt;
    // When the last state was taken, and whether a newer one waits for its turn.
    std::optional<Clock::time_point> m_tookAt;
    bool m_held = false;
};

} // namespace oxel
