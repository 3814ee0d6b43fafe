#pragma once

// The web output's viewer of the board: turns board changes into the feed's
// messages (boardjson.h). A change message is built at the end of every
// frame that the board completes, so it shows the frame as it ended; changes
// outside a frame (colours, layout, captions) go out once the handler that
// made them has returned. The display's event handlers never wait for a
// consumer of the feed:
//
// - A consumer in another thread (the web server, a broker's client) hands
//   the feed a FeedConsumer: a slot that holds only the latest message.
//   Every message is put there as it is built, replacing one not yet taken,
//   and the consumer is woken only when the slot was empty. However fast
//   frames come, a consumer holds one message at most, and learns how many
//   it missed (then the snapshot, not the change, brings it up to date).
// - `message` is emitted for listeners on the feed's own thread, queued
//   after the handler, one per message (for tests and tools; a listener on
//   another thread would queue without bound, so none connects that way).

#include "web/boardjson.h"
#include "web/latestslot.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace oxel {

// One message of the feed: the change, and the snapshot of the board as
// that change leaves it (a consumer in another thread never reads the board).
struct FeedMessage
{
    QByteArray change;
    QByteArray snapshot;
};

// A consumer's end of the feed, shared between the feed's thread (put) and
// the consumer's (take). `wake` runs on the feed's thread, inside the
// board's write, when a message lands in an empty slot: it must only
// schedule the take (a queued call), never do the work.
class FeedConsumer
{
public:
    explicit FeedConsumer(std::function<void()> wake);

    std::optional<LatestSlot<FeedMessage>::Taken> take() { return m_slot.take(); }
    // No wake-up runs once this has returned (call it before the consumer goes).
    void close();

    void put(FeedMessage message);

private:
    LatestSlot<FeedMessage> m_slot;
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

    // What the audience sees and the message: sent at once as a change
    // message when it changes, and in every message after.
    void setShown(const QString &screen, const QString &text);

    // Every message from now on goes to `consumer` too, until the consumer
    // is gone (the feed keeps only a weak reference). Feed's thread only.
    void addConsumer(const std::shared_ptr<FeedConsumer> &consumer);

Q_SIGNALS:
    // One change message, the same bytes for every viewer, and the snapshot
    // of the board as that message leaves it (for viewers yet to come; a
    // server in another thread never needs to read the board).
    void message(const QByteArray &change, const QByteArray &snapshot);

private:
    void boardChanged();
    void settle();
    void build();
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
    BoardJson m_json;
    QByteArray m_snapshot; // cached until the next change
    QList<std::pair<QByteArray, QByteArray>> m_outbox;
    std::vector<std::weak_ptr<FeedConsumer>> m_consumers;
    // A frame that never ends (a device unplugged mid-frame) holds other
    // changes back no longer than this.
    QTimer m_stuckFrame;
};

} // namespace oxel
