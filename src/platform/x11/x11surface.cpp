/*
 * Paints a window by sending drawing requests to the X server instead of going through Qt's
 * backing store. A repaint runs from begin, through the recorder that notes each operation, to
 * end, which replays the notes as X requests and flushes them. Copied images are cached as server
 * pixmaps within a byte budget, while kept pictures live on the server under an id until released,
 * and fades are mixed there with RENDER. Areas that need blending are composed in memory from the
 * same notes and sent last. The constructor decides whether the window's pixel layout allows this
 * at all.
 */
#include "platform/x11/x11surface.h"

#include "platform/seams/logging.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace oxel {

namespace {

xcb_connection_t *qtConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// XCB allocates replies with malloc, so they must go back through free, not delete.
template <typename Reply> struct FreeReply
{
    void operator()(Reply *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// The result points into the setup data, which belongs to the connection: it must not be freed.
// Null when no screen offers the visual.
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

// Depth alone does not tell how pixels are stored: a server may pack depth 24 into 24 or 32 bits.
// The format found here gives the bits per pixel for the constructor's check.
const xcb_format_t *findFormat(const xcb_setup_t *setup, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data;
    }
    return nullptr;
}

xcb_render_color_t renderColour(QColor colour, double alpha)
{
    // RENDER's colours are premultiplied.
    auto channel = [alpha](int value) { return std::uint16_t(std::lround(value * 257 * alpha)); };
    // Multiplying by 257 stretches 8 bits to 16 exactly, as 255 * 257 = 65535. At alpha 0.5, white
    // becomes 32768 in all four channels, alpha included.
    return {channel(colour.red()), channel(colour.green()), channel(colour.blue()), channel(255)};
}

// X carries positions in signed and sizes in unsigned 16 bits, so the rectangle must fit these
// ranges; larger values would be cut by the casts.
xcb_rectangle_t xcbRect(const QRect &r)
{
    return {std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()), std::uint16_t(r.height())};
}

// Both formats hold 32-bit pixels that can be sent as they lie in memory. Images in other formats
// are converted by painting them in compose.
bool takesImagePixels(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

// Notes what a repaint does, to be sent in one go.
class X11Surface::Recorder final : public PaintTarget
{
public:
    // Writes into the surface's own list by reference, so clearing that list in begin or end also
    // empties the recorder.
    Recorder(std::vector<Op> &ops, const X11Surface *surface)
        : m_ops(ops)
        , m_surface(surface)
    {
    }
    void fill(const QRect &area, QColor colour) override
    {
        if (!area.isEmpty())
            m_ops.push_back(Op{Op::Fill, area, colour, QImage(), QPoint()});
    }
    void copy(const QRect &area, const QImage &image, QPoint imageAt) override
    {
        // The note holds its own QImage, which shares the pixels and keeps them alive until the
        // list is cleared.
        if (!area.isEmpty() && !image.isNull())
            m_ops.push_back(Op{Op::Copy, area, QColor(), image, imageAt});
    }
    void blend(const QRect &area, const QImage &image, QPoint imageAt) override
    {
        if (!area.isEmpty() && !image.isNull())
            m_ops.push_back(Op{Op::Blend, area, QColor(), image, imageAt});
    }
    void copyKept(const QRect &area, const KeptPicture &picture, QPoint pictureAt) override
    {
        // An id means something only to the keeper that gave it out; looked up here, another
        // keeper's id could name a different picture. Such pictures take the base class's way.
        if (picture.keeper() != m_surface) {
            PaintTarget::copyKept(area, picture, pictureAt);
            return;
        }
        if (!area.isEmpty()) {
            Op op{Op::CopyKept, area, QColor(), QImage(), pictureAt};
            op.from = picture.id();
            m_ops.push_back(std::move(op));
        }
    }
    void fadeKept(const QRect &area, QColor background, const KeptPicture &from, const QRect &fromRect,
                  const KeptPicture &to, const QRect &toRect, double t) override
    {
        // Both pictures must be on this surface, as the server mixes them in one go; if either is
        // not, the whole fade takes the base class's way.
        if (from.keeper() != m_surface || to.keeper() != m_surface) {
            PaintTarget::fadeKept(area, background, from, fromRect, to, toRect, t);
            return;
        }
        if (!area.isEmpty()) {
            Op op{Op::FadeKept, area, background, QImage(), QPoint()};
            op.from = from.id();
            op.fromRect = fromRect;
            op.to = to.id();
            op.toRect = toRect;
            op.t = t;
            m_ops.push_back(std::move(op));
        }
    }

private:
    std::vector<Op> &m_ops;
    const PictureKeeper *m_surface;
};

X11Surface::X11Surface(quintptr window, qsizetype budgetBytes)
    : m_connection(qtConnection())
    , m_window(window)
    , m_budgetBytes(budgetBytes)
    , m_recorder(std::make_unique<Recorder>(m_ops, this))
{
    // Each early return leaves a reason in m_why and comes before m_usable is set, so end will
    // drop what is recorded.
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
    // The format is looked up by the window's depth, since the pixmaps made later have that same
    // depth and X copies areas only between equal depths.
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
    // The server counts request length in units of four bytes: 65535 units are 262140 bytes.
    m_maxRequestBytes = std::size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    m_gc = xcb_generate_id(m_connection);
    // Without this, copies from pixmaps would send exposure events back on Qt's connection.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_connection, m_gc, w, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // Set before RENDER is looked at: fills and plain copies need only the core protocol, so a
    // server without RENDER still leaves the surface usable.
    m_usable = true;
    initRender(setup, attributes->visual);
}

// Finds the RENDER picture format of the window's visual. Each early return leaves m_renderFormat
// as it was.
void X11Surface::initRender(const xcb_setup_t *setup, std::uint32_t visual)
{
    Q_UNUSED(setup)
    const xcb_query_extension_reply_t *render = xcb_get_extension_data(m_connection, &xcb_render_id);
    if (!render || !render->present)
        return;
    // Solid fills came with RENDER 0.10.
    ReplyPtr<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(m_connection, xcb_render_query_version(m_connection, 0, 11), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 10))
        return;
    ReplyPtr<xcb_render_query_pict_formats_reply_t> formats(xcb_render_query_pict_formats_reply(
        m_connection, xcb_render_query_pict_formats(m_connection), nullptr));
    if (!formats)
        return;
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals)) {
                // The depth must match as well, because the format is used for pictures on pixmaps
                // of m_depth.
                if (visuals.data->visual == visual && depths.data->depth == m_depth) {
                    m_renderFormat = visuals.data->format;
                    return;
                }
            }
        }
    }
}

// The connection is Qt's and outlives the surface, so pixmaps not freed here would stay on the
// server until the application ends.
X11Surface::~X11Surface()
{
    // The connection lives as long as the application; after it, there is
    // nothing to free.
    if (!m_usable || !QCoreApplication::instance() || qtConnection() != m_connection)
        return;
    for (const auto &[key, kept] : m_kept)
        xcb_free_pixmap(m_connection, kept.pixmap);
    for (auto &[id, picture] : m_pictures)
        freePicture(picture);
    // The scratch picture may never have been made; freePicture skips ids that are zero.
    freePicture(m_scratch);
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
}

PaintTarget &X11Surface::begin()
{
    m_ops.clear();
    return *m_recorder;
}

// Runs the notes in order. What the server can do itself is sent at once; areas with a blend, or
// with an image it cannot take directly, are gathered and composed afterwards.
void X11Surface::end()
{
    if (!m_usable) {
        m_ops.clear();
        return;
    }
    const auto w = xcb_window_t(m_window);
    // A region merges overlapping areas into separate rectangles, so no pixel is composed twice.
    QRegion blended;
    bool faded = false;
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
            // Moves the area into the image's coordinates: an area at (100, 50) with the image at
            // (90, 40) reads from (10, 10).
            const QRect part = op.area.translated(-op.imageAt);
            // A part reaching outside the image cannot be copied from its pixmap, so it is
            // composed in memory too.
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
        case Op::CopyKept: {
            const auto found = m_pictures.find(op.from);
            // The note holds only an id, so a picture released since it was recorded is passed
            // over and the window keeps what it shows there.
            if (found == m_pictures.end())
                break;
            const QRect part = op.area.translated(-op.imageAt);
            xcb_copy_area(m_connection, found->second.pixmap, w, m_gc, std::int16_t(part.x()),
                          std::int16_t(part.y()), std::int16_t(op.area.x()), std::int16_t(op.area.y()),
                          std::uint16_t(op.area.width()), std::uint16_t(op.area.height()));
            break;
        }
        case Op::FadeKept:
            fade(op);
            faded = true;
            break;
        }
    }
    // Sent after everything else, so they are what the window shows there.
    for (const QRect &area : blended)
        compose(area);
    // Not earlier, since compose goes through the same notes again. Clearing also lets go of the
    // images they hold.
    m_ops.clear();
    // The fade is over: its work area goes.
    if (!faded && m_scratchBytes) {
        freePicture(m_scratch);
        // An empty size makes the next fade see a mismatch and create a new work area, instead of
        // using the freed one.
        m_scratchSize = QSize();
        m_scratchBytes = 0;
    }
    xcb_flush(m_connection);
}

// Builds one area in memory by replaying every note that touches it, in order, including those
// already sent: a blend needs the right pixels beneath it, and these are not read back from the
// window.
void X11Surface::compose(const QRect &area)
{
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        // The painter has its own scope so that it has finished with the picture before the pixels
        // are sent.
        QPainter painter(&picture);
        // The notes use window coordinates; this shift lets them be painted unchanged into a
        // picture that starts at (0, 0).
        painter.translate(-area.topLeft());
        PainterTarget target(painter);
        for (const Op &op : m_ops) {
            const QRect part = op.area & area;
            if (part.isEmpty())
                continue;
            switch (op.kind) {
            case Op::Fill: target.fill(part, op.colour); break;
            case Op::Copy: target.copy(part, op.image, op.imageAt); break;
            case Op::Blend: target.blend(part, op.image, op.imageAt); break;
            // Read back: a blend over a kept picture is not what the display
            // paints, but it is shown right all the same.
            case Op::CopyKept: target.copy(part, keptImage(op.from), op.imageAt); break;
            case Op::FadeKept:
                target.copy(part,
                            fadePicture(op.area, op.colour, keptImage(op.from), op.fromRect, keptImage(op.to),
                                        op.toRect, op.t),
                            op.area.topLeft());
                break;
            }
        }
    }
    putImage(xcb_window_t(m_window), area.topLeft(), picture, picture.rect());
}

// The pixmap's contents are undefined until the caller fills it. The byte count is four per pixel,
// so 1920 x 1080 counts as 8294400.
X11Surface::Picture X11Surface::makePicture(QSize size)
{
    Picture made{xcb_generate_id(m_connection), xcb_generate_id(m_connection),
                 qsizetype(size.width()) * size.height() * 4};
    xcb_create_pixmap(m_connection, m_depth, made.pixmap, xcb_window_t(m_window), std::uint16_t(size.width()),
                      std::uint16_t(size.height()));
    xcb_render_create_picture(m_connection, made.picture, made.pixmap, m_renderFormat, 0, nullptr);
    return made;
}

void X11Surface::freePicture(Picture &picture)
{
    if (picture.picture)
        xcb_render_free_picture(m_connection, picture.picture);
    if (picture.pixmap)
        xcb_free_pixmap(m_connection, picture.pixmap);
    // Zeroed ids make a second call on the same picture do nothing.
    picture = {};
}

// Copies the image to the server and returns its id, or 0 when it is not kept. A null image is
// refused by the format test. Edges over 32767 would not fit X's signed 16-bit coordinates.
quint64 X11Surface::keepImage(const QImage &image)
{
    if (!keepsPictures() || image.format() != QImage::Format_RGB32 || image.width() > 0x7fff ||
        image.height() > 0x7fff)
        return 0;
    Picture picture = makePicture(image.size());
    putImage(picture.pixmap, QPoint(0, 0), image, image.rect());
    xcb_flush(m_connection);
    const quint64 id = ++m_lastPicture;
    m_pictureBytes += picture.bytes;
    m_pictures.emplace(id, picture);
    return id;
}

// Fetches the pixels back from the server, waiting for two replies, so it is slow beside a copy on
// the server. The result is a null image when the id is unknown or a reply fails.
QImage X11Surface::keptImage(quint64 id) const
{
    const auto found = m_pictures.find(id);
    if (found == m_pictures.end())
        return {};
    // The entry stores only a byte count, so width and height are asked of the server.
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, found->second.pixmap), nullptr));
    if (!geometry)
        return {};
    ReplyPtr<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, found->second.pixmap, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr));
    const qsizetype rowBytes = qsizetype(geometry->width) * 4;
    // Checked before copying, so that a short reply is not read past its end. Rows need no
    // padding, since each pixel takes four bytes.
    if (!reply || xcb_get_image_data_length(reply.get()) < rowBytes * geometry->height)
        return {};
    QImage image(geometry->width, geometry->height, QImage::Format_RGB32);
    const uchar *data = xcb_get_image_data(reply.get());
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::memcpy(line, data + y * rowBytes, std::size_t(rowBytes));
        // A depth of 24 leaves the top byte to chance; RGB32 wants it set.
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

void X11Surface::release(quint64 id)
{
    const auto found = m_pictures.find(id);
    if (found == m_pictures.end())
        return;
    // The count goes down even when the connection has gone, so that it keeps matching the
    // pictures in the map.
    m_pictureBytes -= found->second.bytes;
    // After the application's connection went, there is nothing to free.
    if (QCoreApplication::instance() && qtConnection() == m_connection) {
        freePicture(found->second);
        xcb_flush(m_connection);
    }
    m_pictures.erase(found);
}

// Mixes two kept pictures on the server. Where both cover a pixel, the result is old * (1 - t) +
// new * t: at t = 0.25, a channel going from 200 to 100 shows 175.
void X11Surface::fade(const Op &op)
{
    const auto from = m_pictures.find(op.from);
    const auto to = m_pictures.find(op.to);
    if (from == m_pictures.end() || to == m_pictures.end())
        return;
    // Composed in a pixmap of the area's size and copied to the window in
    // one go, so the window never shows a step half made.
    if (m_scratchSize != op.area.size()) {
        // The work area is kept from step to step while the size stays the same. Its position does
        // not matter, as everything is drawn relative to the area's corner.
        freePicture(m_scratch);
        m_scratch = makePicture(op.area.size());
        m_scratchSize = op.area.size();
        m_scratchBytes = m_scratch.bytes;
    }
    const QPoint origin = op.area.topLeft();
    const xcb_rectangle_t whole = xcbRect(QRect(QPoint(), op.area.size()));
    // Covers what the last step left, and gives the background wherever the old picture does not
    // reach.
    xcb_render_fill_rectangles(m_connection, XCB_RENDER_PICT_OP_SRC, m_scratch.picture,
                               renderColour(op.colour, 1), 1, &whole);
    // Draws a picture unscaled with its corner at the rectangle's corner, clipped to the area.
    // With the area at (100, 100), 200 x 100, and a rectangle at (80, 110), 100 x 50, the visible
    // part is 80 x 50, read from (20, 0) and put at (0, 10).
    auto put = [&](std::uint8_t pictOp, std::uint32_t source, std::uint32_t mask, const QRect &rect) {
        const QRect part = rect & op.area;
        if (part.isEmpty())
            return;
        xcb_render_composite(m_connection, pictOp, source, mask, m_scratch.picture,
                             std::int16_t(part.x() - rect.x()), std::int16_t(part.y() - rect.y()), 0, 0,
                             std::int16_t(part.x() - origin.x()), std::int16_t(part.y() - origin.y()),
                             std::uint16_t(part.width()), std::uint16_t(part.height()));
    };
    put(XCB_RENDER_PICT_OP_SRC, from->second.picture, XCB_NONE, op.fromRect);
    // The new picture and the background around it, both at `t`.
    std::vector<xcb_rectangle_t> around;
    // The background fades in only outside the new picture's rectangle, so each pixel is mixed
    // with `t` once. Without it, an old picture larger than the new one would keep its edges at
    // full strength.
    for (const QRect &r : QRegion(op.area).subtracted(QRegion(op.toRect)))
        around.push_back(xcbRect(r.translated(-origin)));
    const double t = std::clamp(op.t, 0.0, 1.0);
    if (!around.empty())
        xcb_render_fill_rectangles(m_connection, XCB_RENDER_PICT_OP_OVER, m_scratch.picture,
                                   renderColour(op.colour, t), std::uint32_t(around.size()), around.data());
    const std::uint32_t mask = xcb_generate_id(m_connection);
    // Only the alpha of this one-colour mask counts: it scales the new picture to strength `t`.
    // Black is merely a colour to carry it.
    xcb_render_create_solid_fill(m_connection, mask, renderColour(Qt::black, t));
    put(XCB_RENDER_PICT_OP_OVER, to->second.picture, mask, op.toRect);
    xcb_render_free_picture(m_connection, mask);
    xcb_copy_area(m_connection, m_scratch.pixmap, xcb_window_t(m_window), m_gc, 0, 0,
                  std::int16_t(origin.x()), std::int16_t(origin.y()), std::uint16_t(op.area.width()),
                  std::uint16_t(op.area.height()));
}

void X11Surface::setColour(QColor colour)
{
    const QRgb rgb = colour.rgb();
    // With a depth of 32 the top byte is alpha, set to opaque so that a compositor does not show
    // the fill as transparent. The colour's own alpha is ignored.
    const std::uint32_t pixel = (m_depth == 32 ? 0xff000000u : 0u) | (rgb & 0xffffffu);
    // Fills in the same colour one after another need no new request. This holds as long as the
    // context's foreground is changed nowhere else.
    if (m_colourSet && pixel == m_colour)
        return;
    xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &pixel);
    m_colour = pixel;
    m_colourSet = true;
}

// Gives the server's copy of an image, uploading it on first use. The pixmap belongs to the cache
// and may be freed by a later call, so the id should be used at once and not stored.
std::uint32_t X11Surface::pixmapFor(const QImage &image)
{
    // An image's key changes whenever its pixels do, and is never reused.
    const qint64 key = image.cacheKey();
    if (auto found = m_kept.find(key); found != m_kept.end()) {
        // The counter acts as a clock: the larger the stamp, the more recent the use, and evictFor
        // drops the smallest.
        found->second.lastUse = ++m_uses;
        return found->second.pixmap;
    }
    const qsizetype bytes = image.sizeInBytes();
    // Room is made before the new entry goes in, so the new pixmap cannot be the one evicted.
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
    // With a budget of 100, 90 bytes kept and 20 to come, the oldest go until 80 or fewer remain.
    // An image larger than the whole budget empties the cache and is still stored.
    while (!m_kept.empty() && m_keptBytes + bytes > m_budgetBytes) {
        auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const auto &a, const auto &b) {
            return a.second.lastUse < b.second.lastUse;
        });
        // The server handles requests in order, so copies already queued from this pixmap are done
        // before it is freed.
        xcb_free_pixmap(m_connection, oldest->second.pixmap);
        m_keptBytes -= oldest->second.bytes;
        m_kept.erase(oldest);
    }
}

// Sends `part` of the image so that its top-left corner lands on `at` in the drawable, which may
// be the window or a pixmap.
void X11Surface::putImage(std::uint32_t drawable, QPoint at, const QImage &image, QRect part)
{
    // In strips that each fit in one request.
    constexpr std::size_t Header = 28;
    const std::size_t rowBytes = std::size_t(part.width()) * 4;
    // With 262140 bytes per request and 1920 pixels per row, (262140 - 28) / 7680 gives 34 rows,
    // so 1080 rows take 32 requests. At least one row is sent each time, or the loop would not
    // advance.
    const int rowsPerRequest = int(
        std::max<std::size_t>(1, (m_maxRequestBytes > Header ? m_maxRequestBytes - Header : 0) / rowBytes));
    // Rows can be sent straight from the image only if they start at its left edge and follow each
    // other without a gap, as the server expects them packed.
    const bool whole = part.x() == 0 && image.bytesPerLine() == qsizetype(rowBytes);
    QImage strip;
    for (int y = part.top(); y <= part.bottom(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, part.bottom() + 1 - y);
        const uchar *data = nullptr;
        if (whole) {
            data = image.constScanLine(y);
        } else {
            // The copy is held in `strip`, outside the branch, so that its bytes are still there
            // when the request is made.
            strip = image.copy(part.x(), y, part.width(), rows);
            data = strip.constBits();
        }
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, m_gc, std::uint16_t(part.width()),
                      std::uint16_t(rows), std::int16_t(at.x()), std::int16_t(at.y() + y - part.top()), 0,
                      m_depth, std::uint32_t(rowBytes * std::size_t(rows)), data);
    }
}

} // namespace oxel
