#pragma once

// A consumer's own copy of the board, on the consumer's thread: each take
// brings it to the feed's newest state (only the elements that changed are
// copied) and tells what differs from the state taken before, so the
// changes between two takes, however many states went by, become one
// change message. The messages are built here, when the consumer asks for
// them, never on the feed's thread; element objects are kept between
// messages (BoardJson), so a message serialises only what changed.

#include "web/boardjson.h"

#include <QByteArray>

#include <optional>

namespace oxel {

class FeedConsumer;

class FeedMirror
{
public:
    FeedMirror();
    ~FeedMirror();
    FeedMirror(const FeedMirror &) = delete;
    FeedMirror &operator=(const FeedMirror &) = delete;

    struct Update
    {
        // The elements that differ from the last take (all at the first).
        Board::ChangeSet changed;
        // The layout of the last composition differs (or this is the first take).
        bool layoutChanged = false;
        // States the feed put and replaced before this take saw them.
        int superseded = 0;
        bool first = false;
    };

    // Nothing when the feed put no state since the last take.
    std::optional<Update> take(FeedConsumer &consumer);

    // The change message from the state of the last change message built
    // (or the first state taken, which goes out as a snapshot) to the
    // newest: all takes since then merged.
    QByteArray change();
    // Nobody needs the changes taken so far as a change (no viewer had the
    // state before them): the next change() carries only what comes after.
    void forgetChanges();
    // The whole board as the last take left it, cached until the next take.
    const QByteArray &snapshot();
    // The snapshot as a change of every element (catchUpJson), cached too.
    const QByteArray &catchUp();
    // One element's object as the last message built (change() or
    // snapshot()) carried it.
    const QByteArray &element(ElementId id) const { return m_json.kept(id); }

    const Board &board() const { return m_board; }
    const FeedHeader &header() const { return m_header; }
    bool hasState() const { return m_taken; }

private:
    Board m_board;
    Board::ViewerId m_viewer{};
    FeedHeader m_header;
    bool m_taken = false;
    // Elements whose kept JSON is older than the board here.
    Board::ChangeSet m_stale;
    // What no change message has carried yet.
    Board::ChangeSet m_unsent;
    bool m_layoutUnsent = false;
    // What the audience sees changed since the last change message.
    bool m_shownUnsent = false;
    BoardJson m_json;
    QByteArray m_snapshot;
    QByteArray m_catchUp;
};

} // namespace oxel
