#pragma once

// What a picture made of flat areas and images is painted onto. Every
// operation comes already clipped to where it goes, so a target needs no
// clip of its own: a painter on any paint device, or a window whose server
// fills and copies by itself.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace oxel {

class PictureKeeper;

// A picture that a keeper holds on its own side (on X11 a pixmap in the X
// server), so the program need not hold its pixels; given back to the
// keeper when this goes. Move-only.
class KeptPicture
{
public:
    KeptPicture() = default;
    KeptPicture(PictureKeeper *keeper, quint64 id, QSize size)
        : m_keeper(keeper)
        , m_id(id)
        , m_size(size)
    {
    }
    ~KeptPicture() { reset(); }
    KeptPicture(KeptPicture &&other) noexcept { *this = std::move(other); }
    KeptPicture &operator=(KeptPicture &&other) noexcept;
    KeptPicture(const KeptPicture &) = delete;
    KeptPicture &operator=(const KeptPicture &) = delete;

    bool isNull() const { return m_id == 0; }
    PictureKeeper *keeper() const { return m_keeper; }
    quint64 id() const { return m_id; }
    QSize size() const { return m_size; }
    // Its pixels read back from the keeper (slow: for painting it onto
    // something else, such as a grab of the window).
    QImage image() const;
    void reset();

private:
    PictureKeeper *m_keeper = nullptr;
    quint64 m_id = 0;
    QSize m_size;
};

class PictureKeeper
{
public:
    virtual ~PictureKeeper() = default;
    // Keeps a copy of the opaque `image` (QImage::Format_RGB32); a null
    // picture where it cannot.
    KeptPicture keep(const QImage &image);

protected:
    friend class KeptPicture;
    // 0 where it cannot.
    virtual quint64 keepImage(const QImage &image) = 0;
    virtual QImage keptImage(quint64 id) const = 0;
    virtual void release(quint64 id) = 0;
};

class PaintTarget
{
public:
    virtual ~PaintTarget() = default;

    // Fills `area` with `colour`.
    virtual void fill(const QRect &area, QColor colour) = 0;
    // Puts the pixels of the opaque `image`, whose top left lies at
    // `imageAt`, into `area`, as they are.
    virtual void copy(const QRect &area, const QImage &image, QPoint imageAt) = 0;
    // Blends the transparent `image`, whose top left lies at `imageAt`,
    // over what `area` shows.
    virtual void blend(const QRect &area, const QImage &image, QPoint imageAt) = 0;
    // Puts the pixels of the kept `picture`, whose top left lies at
    // `pictureAt`, into `area`. Here, by reading them back from the keeper;
    // the keeper's own target copies them on its side.
    virtual void copyKept(const QRect &area, const KeptPicture &picture, QPoint pictureAt);
    // The cross-fade over `area`, `t` of the way (0 to 1) from `from` to
    // `to`, each in its rectangle on `background`: what painting `from` and
    // then `to` at opacity `t` gives. Here composed from the pictures read
    // back; the keeper's own target composes it on its side.
    virtual void fadeKept(const QRect &area, QColor background, const KeptPicture &from,
                          const QRect &fromRect, const KeptPicture &to, const QRect &toRect, double t);
};

// The cross-fade of two opaque images onto a picture of `area`, as
// PaintTarget::fadeKept describes it.
QImage fadePicture(const QRect &area, QColor background, const QImage &from, const QRect &fromRect,
                   const QImage &to, const QRect &toRect, double t);

// The operations on a QPainter, in its coordinates.
class PainterTarget final : public PaintTarget
{
public:
    explicit PainterTarget(QPainter &painter)
        : m_painter(painter)
    {
    }

    void fill(const QRect &area, QColor colour) override;
    void copy(const QRect &area, const QImage &image, QPoint imageAt) override;
    void blend(const QRect &area, const QImage &image, QPoint imageAt) override;

private:
    QPainter &m_painter;
};

} // namespace oxel
