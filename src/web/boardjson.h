#pragma once

// The board as the web feed sends it: a snapshot of every element and
// change messages of the elements that changed, as UTF-8 JSON. Pure: no
// sockets, no timers; docs/web-feed.md describes the shape.
//
// Geometry is in twips in the display's coordinates (cells offset by their
// panel), colours "#rrggbb", texts plain JSON strings.

#include "board/board.h"

#include <QByteArray>

#include <array>

namespace oxel {

// What a message carries besides the elements.
struct FeedHeader
{
    // The layout of the last composition, -1 before the first one. Until
    // then nothing on the board has been placed, so nothing is visible.
    int layout = -1;
    quint64 frames = 0;
    // Milliseconds since the epoch at the end of the last frame; 0 before it.
    qint64 lastFrameMs = 0;
    // This run of the program (the frame count starts anew with each run):
    // an id of its own and when it started, in the snapshot only.
    QByteArray instance;
    qint64 startedMs = 0;
    // What the audience sees ("board", "pause", "text", "clock", "black")
    // and the message: in every snapshot, and in a change message when they
    // changed (or the layout did).
    QString screen = QStringLiteral("board");
    QString text = QString();
    bool shownChanged = false;
};

inline constexpr int FeedVersion = 1;

// The JSON name of an element: "PicD0", "LabA7", "LabC3", "Label3".
QByteArray elementName(ElementId id);

// The elements whose JSON objects a change of `changed` alters: a panel's
// geometry, colour or visibility shows in its cells' objects too.
Board::ChangeSet affectedElements(const Board::ChangeSet &changed);

QByteArray snapshotJson(const Board &board, const FeedHeader &header);

// A change message: the header, the window when it changed, and the full
// objects of every affected element (all of them when the layout changed).
QByteArray changeJson(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed,
                      bool layoutChanged);

// The snapshot as a change message that carries the window and every
// element (as a change of layout does): what brings a viewer up to date
// when it missed changes. Cheap (the bytes after the snapshot's head are
// kept as they are), so it can be made on the thread that sends it.
QByteArray catchUpJson(const QByteArray &snapshot);

// The same messages from element objects kept between them: a frame
// serialises only the elements it changed, once for its change message and
// the snapshot after it, instead of all of them for every snapshot.
// Byte for byte what snapshotJson and changeJson give.
class BoardJson
{
public:
    // `changed` as the board reported it since the last call; the first call
    // (and every one that says `layoutChanged`) serialises everything.
    // Returns the change message; snapshot() then gives the board as it
    // leaves the board.
    QByteArray change(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed,
                      bool layoutChanged);
    // The board as it is now; `since` are the changes the board reported
    // after the last change() (they stay for the next one).
    QByteArray snapshot(const Board &board, const FeedHeader &header, const Board::ChangeSet &since = {});
    // An element's object as the last change(), snapshot() or refresh() wrote it.
    const QByteArray &kept(ElementId id) const;
    // Writes the objects that `changed` alters again, for later messages.
    void refresh(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed);

private:
    void update(const Board &board, const Board::ChangeSet &which, bool composed);
    void appendKept(QByteArray &out, const Board::ChangeSet &which) const;

    std::array<QByteArray, Board::ElementCount> m_elements;
    bool m_filled = false;
    bool m_composed = false;
};

} // namespace oxel
