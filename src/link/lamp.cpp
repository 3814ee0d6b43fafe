#include "link/lamp.h"

namespace oxel {

Lamp::Lamp(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Lamp::tick);
    m_timer.start();
}

void Lamp::light(Rgb colour)
{
    setColour(colour);
    // QTimer::start() on a running timer stops it first: the interval
    // starts again from now.
    m_timer.start();
}

void Lamp::tick()
{
    setColour(Grey);
    m_timer.stop();
}

void Lamp::setColour(Rgb colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    Q_EMIT colourChanged(colour);
}

} // namespace oxel
