/*
 * Paints a window by sending X requests directly instead of going through Qt's backing store.
 * Between begin() and end() the recorder only notes operations; end() turns fills and plain copies
 * into server requests and composes the areas with blending in a local picture, sent last. Copied
 * images are kept as server pixmaps under their cache key, within a byte budget, so an unchanged
 * image is not uploaded again. The constructor decides once whether the window's pixel format
 * allows this; if not, m_why tells the reason and end() discards what was noted.
 */
#include "platform/x11/x11surface.h"

#include "platform/seams/logging.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace oxel {

namespace {

xcb_connection_t *qtConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb hands out replies allocated with malloc, so they need free() rather than delete.
template <typename Reply> struct FreeReply
{
    void operator()(Reply *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

const xcb_visualtype_t *findVisual(const xcb_setup_t *setup, xcb_visualid_t id)
{
    for (auto roots = xcb_setup_roots_iterator(setup); roots.rem; xcb_screen_next(&roots)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(roots.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id)
                    return visuals.data;
            }
        }
    }
    return nullptr;
}

// Depth alone does not tell how pixels are stored: depth 24 may use 24 or 32 bits per pixel, and
// the server's format list says which.
const xcb_format_t *findFormat(const xcb_setup_t *setup, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data;
    }
    return nullptr;
}

// Both formats hold a pixel as one 32-bit value with red, green and blue in the low 24 bits, which
// is the layout the constructor demands of the window.
bool takesImagePixels(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

// Notes what a repaint does, to be sent in one go.
class X11Surface::Recorder final : public PaintTarget
{
public:
    // Refers to the surface's own list, so what is noted here is what end() and compose() read.
    explicit Recorder(std::vector<Op> &ops)
        : m_ops(ops)
    {
    }
    void fill(const QRect &area, QColor colour) override
    {
        if (!area.isEmpty())
            m_ops.push_back(Op{Op::Fill, area, colour, QImage(), QPoint()});
    }
    void copy(const QRect &area, const QImage &image, QPoint imageAt) override
    {
        // The operation holds a shared copy of the image: no pixels are copied, and a caller that
        // changes its image before end() does not alter what is sent.
        if (!area.isEmpty() && !image.isNull())
            m_ops.push_back(Op{Op::Copy, area, QColor(), image, imageAt});
    }
    void blend(const QRect &area, const QImage &image, QPoint imageAt) override
    {
        if (!area.isEmpty() && !image.isNull())
            m_ops.push_back(Op{Op::Blend, area, QColor(), image, imageAt});
    }

private:
    std::vector<Op> &m_ops;
};

X11Surface::X11Surface(quintptr window, qsizetype budgetBytes)
    : m_connection(qtConnection())
    , m_window(window)
    , m_budgetBytes(budgetBytes)
    , m_recorder(std::make_unique<Recorder>(m_ops))
{
    // Each early return leaves m_usable false, and no graphics context has been created by then.
    if (!m_connection || !window) {
        m_why = "there is no X connection";
        return;
    }
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const auto w = xcb_window_t(window);
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, w), nullptr));
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, w), nullptr));
    if (!geometry || !attributes) {
        m_why = "the window is gone";
        return;
    }
    // QImage's 32-bit pixels as they lie in memory on this machine: the
    // server must take the same bytes in the same order.
    const xcb_visualtype_t *visual = findVisual(setup, attributes->visual);
    const xcb_format_t *format = findFormat(setup, geometry->depth);
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0x00ff00 || visual->blue_mask != 0x0000ff || !format ||
        format->bits_per_pixel != 32 || (geometry->depth != 24 && geometry->depth != 32) ||
        setup->image_byte_order != (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST)) {
        m_why = "the window's pixels are not 24-bit true colour in QImage's layout";
        return;
    }
    m_depth = geometry->depth;
    // The server states the limit in units of four bytes: 65535 units are 262140 bytes.
    m_maxRequestBytes = std::size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    m_gc = xcb_generate_id(m_connection);
    // With graphics exposures left on, which is the default, each copy from a pixmap would send an
    // event back to the application.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_connection, m_gc, w, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    m_usable = true;
}

X11Surface::~X11Surface()
{
    // The connection lives as long as the application; after it, there is
    // nothing to free.
    if (!m_usable || !QCoreApplication::instance() || qtConnection() != m_connection)
        return;
    // The connection is Qt's and stays open after this object, so the server would keep the
    // pixmaps if they were not freed here.
    for (const auto &[key, kept] : m_kept)
        xcb_free_pixmap(m_connection, kept.pixmap);
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
}

PaintTarget &X11Surface::begin()
{
    m_ops.clear();
    return *m_recorder;
}

void X11Surface::end()
{
    if (!m_usable) {
        m_ops.clear();
        return;
    }
    const auto w = xcb_window_t(m_window);
    // Core X requests cannot blend, so these areas are put together locally. The region joins
    // overlapping areas, so no pixel is composed twice.
    QRegion blended;
    for (const Op &op : m_ops) {
        switch (op.kind) {
        case Op::Fill: {
            setColour(op.colour);
            const xcb_rectangle_t r{std::int16_t(op.area.x()), std::int16_t(op.area.y()),
                                    std::uint16_t(op.area.width()), std::uint16_t(op.area.height())};
            xcb_poly_fill_rectangle(m_connection, w, m_gc, 1, &r);
            break;
        }
        case Op::Copy: {
            // The area in the image's own coordinates: an area at (110, 60) of an image placed at
            // (100, 50) starts at (10, 10) in the image.
            const QRect part = op.area.translated(-op.imageAt);
            // Images in other formats, or areas reaching past the image's edge, cannot be copied
            // from a pixmap as they are. QPainter handles them in compose().
            if (!takesImagePixels(op.image) || !op.image.rect().contains(part)) {
                blended += op.area;
                break;
            }
            const std::uint32_t pixmap = pixmapFor(op.image);
            xcb_copy_area(m_connection, pixmap, w, m_gc, std::int16_t(part.x()), std::int16_t(part.y()),
                          std::int16_t(op.area.x()), std::int16_t(op.area.y()),
                          std::uint16_t(op.area.width()), std::uint16_t(op.area.height()));
            break;
        }
        case Op::Blend: blended += op.area; break;
        }
    }
    // Sent after everything else, so they are what the window shows there.
    for (const QRect &area : blended)
        compose(area);
    // Not before this point, since compose() replays the whole list. It also lets go of the images
    // held by the operations.
    m_ops.clear();
    xcb_flush(m_connection);
}

void X11Surface::compose(const QRect &area)
{
    // Starts out black, so that is what shows where no operation of this repaint paints.
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        // The inner block ends the painter before putImage() reads the picture.
        QPainter painter(&picture);
        // Lets the operations keep their window coordinates while the picture covers just this
        // area.
        painter.translate(-area.topLeft());
        PainterTarget target(painter);
        // Fills and copies are replayed as well, in their noted order, because a blend needs the
        // pixels that lie beneath it. Clipping changes the area but not imageAt, so the image
        // stays in place.
        for (const Op &op : m_ops) {
            const QRect part = op.area & area;
            if (part.isEmpty())
                continue;
            switch (op.kind) {
            case Op::Fill: target.fill(part, op.colour); break;
            case Op::Copy: target.copy(part, op.image, op.imageAt); break;
            case Op::Blend: target.blend(part, op.image, op.imageAt); break;
            }
        }
    }
    putImage(xcb_window_t(m_window), area.topLeft(), picture, picture.rect());
}

void X11Surface::setColour(QColor colour)
{
    const QRgb rgb = colour.rgb();
    // At depth 32 the top byte is alpha and is set to opaque. Orange (255, 128, 0) becomes
    // 0xffff8000 there and 0x00ff8000 at depth 24.
    const std::uint32_t pixel = (m_depth == 32 ? 0xff000000u : 0u) | (rgb & 0xffffffu);
    // m_colourSet covers the first call, when m_colour does not yet say what the graphics context
    // holds.
    if (m_colourSet && pixel == m_colour)
        return;
    xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &pixel);
    m_colour = pixel;
    m_colourSet = true;
}

std::uint32_t X11Surface::pixmapFor(const QImage &image)
{
    // An image's key changes whenever its pixels do, and is never reused.
    const qint64 key = image.cacheKey();
    if (auto found = m_kept.find(key); found != m_kept.end()) {
        found->second.lastUse = ++m_uses;
        return found->second.pixmap;
    }
    const qsizetype bytes = image.sizeInBytes();
    // Room is made before the new pixmap is counted. A pixmap used earlier in the same repaint may
    // be evicted: the server handles requests in order, so its copy is done before it is freed.
    evictFor(bytes);
    Kept kept{xcb_generate_id(m_connection), bytes, ++m_uses};
    xcb_create_pixmap(m_connection, m_depth, kept.pixmap, xcb_window_t(m_window),
                      std::uint16_t(image.width()), std::uint16_t(image.height()));
    putImage(kept.pixmap, QPoint(0, 0), image, image.rect());
    m_kept.emplace(key, kept);
    m_keptBytes += bytes;
    return kept.pixmap;
}

void X11Surface::evictFor(qsizetype bytes)
{
    // Drops the least recently used pixmaps first. An image larger than the whole budget empties
    // the store, which ends the loop, and is then kept nevertheless until the next upload.
    while (!m_kept.empty() && m_keptBytes + bytes > m_budgetBytes) {
        auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const auto &a, const auto &b) {
            return a.second.lastUse < b.second.lastUse;
        });
        xcb_free_pixmap(m_connection, oldest->second.pixmap);
        m_keptBytes -= oldest->second.bytes;
        m_kept.erase(oldest);
    }
}

void X11Surface::putImage(std::uint32_t drawable, QPoint at, const QImage &image, QRect part)
{
    // In strips that each fit in one request.
    constexpr std::size_t Header = 28;
    const std::size_t rowBytes = std::size_t(part.width()) * 4;
    // With a limit of 262140 bytes and a width of 800, a row takes 3200 bytes and 81 rows fit, so
    // 480 rows go out in six requests. At least one row is taken, so the loop always advances. The
    // width must not be 0, as the row size is the divisor.
    const int rowsPerRequest = int(
        std::max<std::size_t>(1, (m_maxRequestBytes > Header ? m_maxRequestBytes - Header : 0) / rowBytes));
    // Rows that fill the image's full width without padding lie back to back and can be sent from
    // the image's own memory. Otherwise each strip is copied out first, which packs its rows
    // tightly.
    const bool whole = part.x() == 0 && image.bytesPerLine() == qsizetype(rowBytes);
    QImage strip;
    for (int y = part.top(); y <= part.bottom(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, part.bottom() + 1 - y);
        const uchar *data = nullptr;
        if (whole) {
            data = image.constScanLine(y);
        } else {
            strip = image.copy(part.x(), y, part.width(), rows);
            data = strip.constBits();
        }
        // xcb has copied or written the data when this returns, so `strip` may be replaced in the
        // next round. The target row moves down by as many rows as were sent before.
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, m_gc, std::uint16_t(part.width()),
                      std::uint16_t(rows), std::int16_t(at.x()), std::int16_t(at.y() + y - part.top()), 0,
                      m_depth, std::uint32_t(rowBytes * std::size_t(rows)), data);
    }
}

} // namespace oxel
