#pragma once

// The operator's view of what the audience sees: the display board scaled
// into a small window of its own, in its colours, whether the display is
// shown or not, with the age of the device's last complete frame below it.
// One more viewer of the board: it paints from its own timer, at most ten
// times a second, so the display's repaint does not pay for it.

#include "board/board.h"
#include "board/boardpainter.h"
#include "board/textimagecache.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace oxel {

class DisplayCover;

class MonitorWindow : public QWidget
{
    Q_OBJECT

public:
    // The longest a change of the board waits before the monitor shows it.
    static constexpr int RepaintIntervalMs = 100;

    explicit MonitorWindow(Board &board, QWidget *parent = nullptr);
    ~MonitorWindow() override;

    // The board as last painted, in device pixels, and where it lies in the
    // window (in the window's own coordinates).
    const QImage &picture() const { return m_picture; }
    QRect pictureRect() const;
    QString ageText() const;
    // A problem the operator must see (an unattended start's), in a line
    // below the picture; empty hides it.
    void showNotice(const QString &text);
    // Shows what the display shows in place of the board while `cover`
    // covers it (null: the board always). Not owned.
    void setCover(DisplayCover *cover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void boardChanged();
    QRect pictureArea() const;
    QRect pictureDeviceRect() const;
    void repaintPicture();
    void showAge();

    Board &m_board;
    Board::ViewerId m_viewer = 0;
    // Texts a quarter of the display's size or less: a small budget will do.
    TextImageCache m_texts{4 * 1024 * 1024};
    BoardPainter m_painter{m_board, m_texts};
    QImage m_picture;
    QTimer m_repaintTimer;
    QTimer m_ageTimer;
    QLabel *m_age = nullptr;
    QLabel *m_noticeLine = nullptr;
    bool m_silentShown = false;
    DisplayCover *m_cover = nullptr;
};

} // namespace oxel
