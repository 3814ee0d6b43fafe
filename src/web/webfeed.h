#pragma once

// The web output's viewer of the board: turns board changes into the feed's
// messages (boardjson.h). A change message is built at the end of every
// frame that the board completes, so it shows the frame as it ended; changes
// outside a frame (colours, layout, captions) go out once the handler that
// made them has returned. Messages leave through `message`, queued after the
// handler, so the display's event handlers never wait for a viewer.

#include "web/boardjson.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

namespace oxel {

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
    BoardJson m_json;
    QByteArray m_snapshot; // cached until the next change
    QList<std::pair<QByteArray, QByteArray>> m_outbox;
    // A frame that never ends (a device unplugged mid-frame) holds other
    // changes back no longer than this.
    QTimer m_stuckFrame;
};

} // namespace oxel
