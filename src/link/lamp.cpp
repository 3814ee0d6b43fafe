#include "link/lamp.h"

namespace oxel {

Lamp::Lamp(QObject *parent)
    : QObject(parent)
    , m_litAt(Clock::now())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Lamp::tick);
    m_timer.start();
}

void Lamp::light(Rgb colour, Clock::time_point at)
{
    setColour(colour);
    // Restarting the timer for every byte of a stream would cost a timer
    // call each (about two thirds of decoding a frame); the running timer
    // finds out at its tick that the count started again.
    m_litAt = at;
    if (!m_timer.isActive()) {
        m_timer.setInterval(IntervalMs);
        m_timer.start();
    }
}

void Lamp::tick()
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        m_litAt + std::chrono::milliseconds(IntervalMs) - Clock::now());
    if (left.count() > 0) {
        m_timer.setInterval(int(left.count()));
        m_timer.start();
        return;
    }
    setColour(Grey);
}

void Lamp::setColour(Rgb colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    Q_EMIT colourChanged(colour);
}

} // namespace oxel
