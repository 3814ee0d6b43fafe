/*
 * Turns the newest feed state into a list of messages and sends nothing itself. Each call to
 * publish may take one state into the mirror, then compares it with the line and screen texts kept
 * from earlier rounds to decide which topics go out. The full board is costlier, so after changes
 * to cells alone it is only marked as behind and follows on a later call. The caller supplies the
 * time and uses nextDue to learn when to call again without a new state.
 */
#include "mqtt/boardpublisher.h"

#include "board/linetext.h"
#include "web/webfeed.h"

#include <algorithm>
#include <utility>

namespace oxel {

namespace {

// Whether a change touches more than the cells: the slow parts of the
// board, which the retained board carries at once.
bool beyondCells(const Board::ChangeSet &changed)
{
    for (int s = 0; s < Board::ElementCount; ++s) {
        const ElementKind kind = Board::idAt(s).kind;
        if (changed.test(size_t(s)) && kind != ElementKind::Cell && kind != ElementKind::Separator)
            return true;
    }
    return false;
}

} // namespace

BoardPublisher::BoardPublisher(MqttTopics topics, std::chrono::milliseconds boardInterval,
                               std::chrono::milliseconds roundInterval)
    : m_topics(std::move(topics))
    , m_boardInterval(boardInterval)
    , m_roundInterval(roundInterval)
{
}

BoardPublisher::Round BoardPublisher::publish(FeedConsumer &consumer, bool announce, Clock::time_point now)
{
    Round round;
    // Worked out afresh on every call, because nextDue reads it afterwards. With a 10 ms interval
    // and a take at 100 ms, a state waiting at 104 ms stays in the consumer until 110 ms. An
    // interval of zero holds nothing back, and an announcement never waits.
    m_held = !announce && m_tookAt && now < *m_tookAt + m_roundInterval && consumer.holdsState();
    if (m_held)
        return round;
    const std::optional<FeedMirror::Update> update = m_mirror.take(consumer);
    if (update) {
        round.took = true;
        round.superseded = update->superseded;
        m_tookAt = now;
    }
    // Until a first state has been taken there is no board to describe, so even an announcement
    // yields no messages.
    if (!m_mirror.hasState())
        return round;
    const Board &board = m_mirror.board();
    if (announce || (update && update->first)) {
        // Everything retained again; a subscriber of the changes may have
        // missed any number of them, so the changes get the whole board.
        m_mirror.forgetChanges();
        round.messages.push_back({m_topics.changes, m_mirror.snapshot(), false});
        for (int i = 0; i < Board::Cells; ++i) {
            round.messages.push_back({m_topics.cells[size_t(i)], m_mirror.element(cellId(i)), true});
            round.messages.push_back(
                {m_topics.separators[size_t(i)], m_mirror.element(separatorId(i)), true});
        }
        // The texts are stored as well as sent, since later rounds compare against them to find
        // changed lines.
        for (size_t n = 0; n < m_lines.size(); ++n) {
            m_lines[n] = lineText(board, int(n) + 1);
            round.messages.push_back({m_topics.lines[n], m_lines[n].toUtf8(), true});
        }
        m_screen = m_mirror.header().screen.toUtf8();
        round.messages.push_back({m_topics.screen, m_screen, true});
        publishBoard(round, now);
        return round;
    }
    if (update) {
        round.messages.push_back({m_topics.changes, m_mirror.change(), false});
        // A layout change sets every bit, so all cells and separators go out again.
        const Board::ChangeSet touched =
            update->layoutChanged ? Board::ChangeSet().set() : affectedElements(update->changed);
        for (int i = 0; i < Board::Cells; ++i) {
            if (touched.test(size_t(Board::slot(cellId(i)))))
                round.messages.push_back({m_topics.cells[size_t(i)], m_mirror.element(cellId(i)), true});
            if (touched.test(size_t(Board::slot(separatorId(i)))))
                round.messages.push_back(
                    {m_topics.separators[size_t(i)], m_mirror.element(separatorId(i)), true});
        }
        // A line goes out only when its text changed.
        for (size_t n = 0; n < m_lines.size(); ++n) {
            QString text = lineText(board, int(n) + 1);
            if (text == m_lines[n])
                continue;
            m_lines[n] = std::move(text);
            round.messages.push_back({m_topics.lines[n], m_lines[n].toUtf8(), true});
        }
        // What the audience sees is a slow part too: its topic and the board at once.
        const QByteArray screen = m_mirror.header().screen.toUtf8();
        const bool screenChanged = screen != m_screen;
        if (screenChanged) {
            m_screen = screen;
            round.messages.push_back({m_topics.screen, m_screen, true});
        }
        if (update->layoutChanged || screenChanged || beyondCells(update->changed)) {
            publishBoard(round, now);
            return round;
        }
        m_boardBehind = true;
    }
    // Also reached when no state was taken, which is how the last cell change gets out once the
    // feed rests. With a 1000 ms interval, a board sent at 0 ms and a cell change at 300 ms, the
    // board follows at the first call from 1000 ms on.
    if (m_boardBehind && (!m_boardAt || now >= *m_boardAt + m_boardInterval))
        publishBoard(round, now);
    return round;
}

void BoardPublisher::publishBoard(Round &round, Clock::time_point now)
{
    round.messages.push_back({m_topics.board, m_mirror.snapshot(), true});
    m_boardBehind = false;
    m_boardAt = now;
}

std::optional<BoardPublisher::Clock::time_point> BoardPublisher::nextDue() const
{
    std::optional<Clock::time_point> due;
    if (m_held && m_tookAt) // held only after a take
        due = *m_tookAt + m_roundInterval;
    if (m_boardBehind) {
        // Without an earlier board the clock's epoch stands in, a time already past, so the board
        // is due at once.
        const Clock::time_point board = m_boardAt ? *m_boardAt + m_boardInterval : Clock::time_point{};
        due = due ? std::min(*due, board) : board;
    }
    return due;
}

} // namespace oxel
