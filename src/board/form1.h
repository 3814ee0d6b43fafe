#pragma once

// The display window: paints the display board full-screen for the audience,
// follows the board's window visibility and hides on q, c or Esc. Holds no
// scoreboard state of its own; every change of the board repaints only the
// elements that changed.

#include "board/board.h"

#include <QRect>
#include <QWidget>

#include <array>

namespace oxel {

class Form1 : public QWidget
{
    Q_OBJECT

public:
    // Runs the window's load step: the board's window takes the size of the
    // screen now, in twips, and keeps it.
    explicit Form1(Board &board, QWidget *parent = nullptr);
    ~Form1() override;

    // Where an element is painted, in window pixels, clipped by its panel;
    // empty when it is not painted at all.
    QRect paintedRect(ElementId id) const;

    // Applies the board's pending changes now instead of at the next turn
    // of the event loop.
    void flushChanges();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void scheduleFlush();
    void followVisibility();
    QRect boardRect(const Element &e) const;

    Board &m_board;
    QRect m_screenGeometry;
    // What each element covered when it was last asked to be painted.
    std::array<QRect, Board::ElementCount> m_painted;
    bool m_flushQueued = false;
};

} // namespace oxel
