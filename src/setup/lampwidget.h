#pragma once

// The activity lamp as the operator sees it: a filled circle in the
// lamp's current colour.

#include "board/rgb.h"

#include <QWidget>

namespace oxel {

class LampWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LampWidget(QWidget *parent = nullptr);

    Rgb colour() const { return m_colour; }
    void setColour(oxel::Rgb colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Rgb m_colour{255, 0, 0};
};

} // namespace oxel
