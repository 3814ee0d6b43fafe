#pragma once

// Paints what the audience sees between races, in place of the board: the
// slides of the folder (decoded on a thread of their own, scaled once per
// screen size, cross-faded, at most two held), the message fitted as large
// as the screen allows, the time of day ticking, or black. The colours and
// the font are the board's: the "Screen" colour behind, the digits' colours
// in front, the display's typeface.
//
// Where the display has a keeper (the X server), the slides and the message
// live there, sent once when first shown, and the view drops its own
// full-size copy; the cross-fade is then composed by the server. The
// monitor window's preview takes a small copy made when decoding.

#include "board/board.h"
#include "board/displaycover.h"
#include "intermission/intermission.h"
#include "intermission/slidedecoder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

namespace oxel {

class IntermissionView final : public DisplayCover
{
    Q_OBJECT

public:
    // The cross-fade from one slide to the next.
    static constexpr int FadeMs = 400;

    IntermissionView(Intermission &intermission, Board &board, QObject *parent = nullptr);
    ~IntermissionView() override;

    bool covers() const override;
    void paint(PaintTarget &target, const QRect &canvas, qreal ratio) override;
    void paintPreview(QPainter &painter, const QRect &canvas, qreal ratio) override;
    void setKeeper(PictureKeeper *keeper) override;

    // The slide shown now (its file name), empty while none is.
    QString currentSlide() const { return m_current.name; }
    // How many decoded slides are held (at most two), here or by the keeper.
    int heldSlides() const { return int(m_current.has()) + int(m_previous.has()); }
    // Bytes of slide pixels the program itself holds: where the keeper has
    // them, only the monitor's small copies.
    qsizetype heldBytes() const { return m_current.bytes() + m_previous.bytes(); }
    // The size the slides are decoded for, in device pixels: the display's.
    QSize screenSize() const { return m_screenSize; }
    // Turns to the next slide now, as the slide's time running out does.
    void nextSlide();

Q_SIGNALS:
    // A slide came from the decoder and is shown (tests, benchmarks).
    void slideShown(const QString &name);
    // A slide could not be shown and was skipped.
    void slideSkipped(const QString &name, const QString &problem);

private:
    struct Slide
    {
        QString name;
        // Its pixels here, or kept by the keeper (then `image` is null).
        QImage image;
        KeptPicture kept;
        QImage preview;
        QSize size;
        QSize fit;
        QColor background;
        bool has() const { return !image.isNull() || !kept.isNull(); }
        qsizetype bytes() const
        {
            return image.sizeInBytes() + (preview.cacheKey() == image.cacheKey() ? 0 : preview.sizeInBytes());
        }
    };
    struct Colours
    {
        QColor screen;
        QColor digitsFore;
        QColor digitsBack;
        friend bool operator==(const Colours &, const Colours &) = default;
    };

    Colours colours() const;
    void intermissionChanged();
    void boardChanged();
    void turn();
    void request(const QString &name);
    void decoded(quint64 generation, const QString &name, QSize fit, QColor background,
                 const DecodedSlide &slide);
    void fadeStep();
    void scheduleTick();
    bool showsClock() const;
    bool showsSlide() const;
    double fadeProgress() const;
    void paintOn(PaintTarget &target, const QRect &canvas, PictureKeeper *keeper);
    void paintSlide(PaintTarget &target, const QRect &canvas, const QColor &background);
    void keep(Slide &slide);

    // The message's picture, made once for its text, canvas and colours.
    struct MessagePicture
    {
        QString text;
        QSize canvas;
        QColor fore;
        QColor back;
        QImage picture;
        KeptPicture kept;
        QRect rect;
    };
    const MessagePicture &messageFor(const QRect &canvas, PictureKeeper *keeper);

    Intermission &m_intermission;
    Board &m_board;
    MessagePicture m_message;
    // The clock's font size and panel, fitted once per canvas size.
    QSize m_clockCanvas;
    int m_clockPixels = 0;
    QRect m_clockRect;
    Board::ViewerId m_viewer = 0;
    PictureKeeper *m_keeper = nullptr;
    Colours m_colours;
    Shown m_shown = Shown::Board;
    QSize m_screenSize;

    Slide m_current;
    Slide m_previous;
    QElapsedTimer m_fadeClock;
    QTimer m_fadeTimer;
    QTimer m_turn;
    QTimer m_tick;
    // Names tried in a row without a picture: a folder of nothing but bad
    // files shows the time of day instead of trying them again and again.
    int m_failures = 0;
    bool m_noSlides = true;
    bool m_waiting = false;
    quint64 m_generation = 0;
    QString m_folder;
    // Slides are decoded one at a time, never on the GUI thread.
    QThreadPool m_decoder;
};

} // namespace oxel
