#pragma once

// Paints a window of Qt's X connection with the X server's own requests:
// flat areas are filled by the server, and opaque images are copied from
// pixmaps the server keeps, each sent once when first used. A repaint of a
// few digits is then a few small requests, where painting into Qt's
// backing store writes every pixel in the program and has the server copy
// it again (and waits for the server before touching pixels it is still
// reading). Blended areas, rare on the display, are composed here with a
// QPainter and sent as they are, so the window shows exactly what painting
// the same operations with a QPainter gives.

#include "platform/gui/painttarget.h"

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct xcb_connection_t;

namespace oxel {

class X11Surface
{
public:
    // The server keeps pictures of at most this many bytes; the least
    // recently used go first.
    static constexpr qsizetype DefaultBudgetBytes = 32 * 1024 * 1024;

    // For the native window `window`, created by Qt on its X connection.
    explicit X11Surface(quintptr window, qsizetype budgetBytes = DefaultBudgetBytes);
    ~X11Surface();
    X11Surface(const X11Surface &) = delete;
    X11Surface &operator=(const X11Surface &) = delete;

    // False where there is no X connection, or the window's pixels are not
    // 24-bit true colour as QImage's 32-bit formats lay them out (a
    // 16-bit server, say); why() tells which. Nothing is sent then.
    bool usable() const { return m_usable; }
    const char *why() const { return m_why; }
    quintptr window() const { return m_window; }

    // What a repaint is painted onto; end() sends it to the server.
    PaintTarget &begin();
    void end();

    // Bytes of the pictures the server keeps for this window.
    qsizetype keptBytes() const { return m_keptBytes; }

private:
    struct Op
    {
        enum Kind { Fill, Copy, Blend } kind;
        QRect area;
        QColor colour;
        QImage image;
        QPoint imageAt;
    };
    class Recorder;
    struct Kept
    {
        std::uint32_t pixmap = 0;
        qsizetype bytes = 0;
        quint64 lastUse = 0;
    };

    std::uint32_t pixmapFor(const QImage &image);
    void evictFor(qsizetype bytes);
    void putImage(std::uint32_t drawable, QPoint at, const QImage &image, QRect part);
    void setColour(QColor colour);
    void compose(const QRect &area);

    xcb_connection_t *m_connection = nullptr;
    quintptr m_window = 0;
    bool m_usable = false;
    const char *m_why = "";
    std::uint8_t m_depth = 0;
    std::uint32_t m_gc = 0;
    std::uint32_t m_colour = 0;
    bool m_colourSet = false;
    std::size_t m_maxRequestBytes = 0;
    qsizetype m_budgetBytes = 0;
    qsizetype m_keptBytes = 0;
    quint64 m_uses = 0;
    std::unordered_map<qint64, Kept> m_kept;
    std::vector<Op> m_ops;
    std::unique_ptr<Recorder> m_recorder;
};

} // namespace oxel
