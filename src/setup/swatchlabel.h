#pragma once

// One colour swatch beside a group's sliders: a caption-less label in the
// swatch colour, framed by its outline. Reports clicks.

#include "board/rgb.h"

#include <QWidget>

namespace oxel {

class SwatchLabel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int OutlineWidth = 2;

    explicit SwatchLabel(Rgb colour, QWidget *parent = nullptr);

    Rgb colour() const { return m_colour; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Rgb m_colour;
};

} // namespace oxel
