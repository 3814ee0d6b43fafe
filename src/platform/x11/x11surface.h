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
//
// It also keeps big pictures for whoever paints (the slides between races,
// the message): each is sent once and lives in a pixmap the server holds
// until it is given back, and a cross-fade between two of them is composed
// by the server (RENDER), so neither the program's memory nor the wire
// carries a full-screen picture a step.

#include "platform/gui/painttarget.h"

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct xcb_connection_t;
struct xcb_setup_t;

namespace oxel {

class X11Surface final : public PictureKeeper
{
public:
    // The server keeps pictures of at most this many bytes; the least
    // recently used go first.
    static constexpr qsizetype DefaultBudgetBytes = 32 * 1024 * 1024;

    // For the native window `window`, created by Qt on its X connection.
    explicit X11Surface(quintptr window, qsizetype budgetBytes = DefaultBudgetBytes);
    ~X11Surface() override;
    X11Surface(const X11Surface &) = delete;
    X11Surface &operator=(const X11Surface &) = delete;

    // False where there is no X connection, or the window's pixels are not
    // 24-bit true colour as QImage's 32-bit formats lay them out (a
    // 16-bit server, say); why() tells which. Nothing is sent then.
    bool usable() const { return m_usable; }
    const char *why() const { return m_why; }
    quintptr window() const { return m_window; }
    // Whether it keeps pictures and fades between them: usable, and the
    // server has RENDER with a format for the window's pixels.
    bool keepsPictures() const { return m_renderFormat != 0; }

    // What a repaint is painted onto; end() sends it to the server.
    PaintTarget &begin();
    void end();

    // Bytes of the pictures the server keeps for this window: the board's
    // and those kept for a painter, a fade's work area included.
    qsizetype keptBytes() const { return m_keptBytes + m_pictureBytes + m_scratchBytes; }

protected:
    quint64 keepImage(const QImage &image) override;
    QImage keptImage(quint64 id) const override;
    void release(quint64 id) override;

private:
    struct Op
    {
        enum Kind { Fill, Copy, Blend, CopyKept, FadeKept } kind;
        QRect area;
        QColor colour;
        QImage image;
        QPoint imageAt;
        // A kept picture's (CopyKept), or a fade's two and how far it is.
        quint64 from = 0;
        QRect fromRect = {};
        quint64 to = 0;
        QRect toRect = {};
        double t = 0;
    };
    class Recorder;
    struct Kept
    {
        std::uint32_t pixmap = 0;
        qsizetype bytes = 0;
        quint64 lastUse = 0;
    };

    struct Picture
    {
        std::uint32_t pixmap = 0;
        std::uint32_t picture = 0;
        qsizetype bytes = 0;
    };

    void initRender(const xcb_setup_t *setup, std::uint32_t visual);
    Picture makePicture(QSize size);
    void freePicture(Picture &picture);
    void fade(const Op &op);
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
    // RENDER's format for pixmaps of the window's depth; 0 without RENDER.
    std::uint32_t m_renderFormat = 0;
    quint64 m_lastPicture = 0;
    std::unordered_map<quint64, Picture> m_pictures;
    qsizetype m_pictureBytes = 0;
    // Where a fade is composed before it is copied to the window in one go,
    // kept while fades go on.
    Picture m_scratch;
    QSize m_scratchSize;
    qsizetype m_scratchBytes = 0;
    std::vector<Op> m_ops;
    std::unique_ptr<Recorder> m_recorder;
};

} // namespace oxel
