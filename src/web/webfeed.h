#pragma once

// The web output's viewer of the board: hands the board's state to the
// feed's consumers at the end of every frame that the board completes, so
// each state shows a frame as it ended; changes outside a frame (colours,
// layout, captions) go out once the handler that made them has returned.
// The display's event handlers never wait for a consumer of the feed, and
// never build a message for one:
//
// - A consumer in another thread (the web server, a broker's client) hands
//   the feed a FeedConsumer: a slot that holds the board's newest state as
//   plain data (the elements, the frame count, the layout), into which the
//   feed copies only the elements that changed. The consumer is woken
//   after the handler, only when the slot was empty; it takes the state
//   onto its own copy of the board and builds its messages there
//   (FeedMirror). Frames that end while the slot still holds a state not
//   taken are put once, merged, when the handler has run: however fast
//   frames come, the feed's thread copies what changed and nothing more.
// - `message` is emitted for listeners on the feed's own thread, queued
//   after the handler, one per state (for tests and tools; a listener on
//   another thread would queue without bound, so none connects that way).
//   Its JSON is built only while someone listens.

#include "web/boardjson.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace oxel {

// What a take gives besides the elements: the newest state's header, and
// how many states were put and replaced before this take saw them.
struct FeedTake
{
    FeedHeader header;
    int superseded = 0;
};

// A consumer's end of the feed, shared between the feed's thread (put) and
// the consumer's (take). `wake` runs on the feed's thread, after the
// handler, when a state landed in an empty slot: it must only schedule the
// take (a queued call, a byte into a pipe), never do the work.
class FeedConsumer
{
public:
    explicit FeedConsumer(std::function<void()> wake);

    // Consumer's thread: brings `board` (the consumer's own copy) to the
    // newest state put since the last take, copying only the elements put
    // meanwhile; nothing when no state was put.
    std::optional<FeedTake> take(Board &board);
    // No wake-up runs once this has returned (call it before the consumer goes).
    void close();

    // Feed's thread: the board as it is now, `changed` naming every element
    // that changed since the last put (all of them on the first). True when
    // the slot was empty: wake() the consumer.
    bool put(const Board &board, const Board::ChangeSet &changed, const FeedHeader &header);
    void wake();
    // Whether a state waits that the consumer has not taken yet.
    bool holdsState() const { return m_holding; }

private:
    std::mutex m_mutex;
    Board m_state;              // the board as of the last put, written only under m_mutex
    Board::ChangeSet m_changed; // elements put since the last take
    FeedHeader m_header;
    bool m_full = false;
    std::atomic<bool> m_holding{false}; // m_full, read without the lock
    int m_superseded = 0;
    std::mutex m_wakeMutex;
    std::function<void()> m_wake;
};

class WebFeed : public QObject
{
    Q_OBJECT

public:
    // `composedLayout` tells the layout of the last composition (-1 before
    // the first), `midFrame` whether the decoder is inside a frame.
    WebFeed(Board &board, std::function<int()> composedLayout, std::function<bool()> midFrame,
            QObject *parent = nullptr);
    ~WebFeed() override;

    // The whole board as it is now.
    QByteArray snapshot();

    // What the audience sees and the message: in the state handed over at
    // once when it changes, and in every state after.
    void setShown(const QString &screen, const QString &text);

    // Every state from now on goes to `consumer` too, until the consumer
    // is gone (the feed keeps only a weak reference), starting with the
    // board as it is now, put at once. Feed's thread only.
    void addConsumer(const std::shared_ptr<FeedConsumer> &consumer);

Q_SIGNALS:
    // One change message and the snapshot of the board as that message
    // leaves it, for listeners on this thread.
    void message(const QByteArray &change, const QByteArray &snapshot);

private:
    void boardChanged();
    void settle();
    // `frameEnd`: at the end of a frame, where a consumer still holding a
    // state gets this one after the handler.
    void build(bool frameEnd);
    void handOver();
    void queueHandOver();
    bool everyConsumerHolds() const;
    void deliver();
    FeedHeader header() const;

    Board &m_board;
    std::function<int()> m_composedLayout;
    std::function<bool()> m_midFrame;
    Board::ViewerId m_viewer{};
    Board::ChangeSet m_pending;
    quint64 m_frames = 0;
    int m_layout = -1;
    bool m_settleQueued = false;
    QString m_screen = QStringLiteral("board");
    QString m_text;
    bool m_shownChanged = false;
    // The listeners' JSON, kept between states only while they listen.
    BoardJson m_json;
    bool m_jsonKept = false;
    QList<std::pair<QByteArray, QByteArray>> m_outbox;
    struct Outlet
    {
        std::weak_ptr<FeedConsumer> consumer;
        Board::ChangeSet unput; // changed since this consumer's last put
        bool behind = false;    // a state waits for the handler's end
        bool wake = false;
    };
    std::vector<Outlet> m_outlets;
    bool m_handOverQueued = false;
    // Frames ended while every consumer held a state: their changes are
    // still the board's to give.
    bool m_heldBack = false;
    quint64 m_builtFrames = 0;
    // A frame that never ends (a device unplugged mid-frame) holds other
    // changes back no longer than this.
    QTimer m_stuckFrame;
};

} // namespace oxel
