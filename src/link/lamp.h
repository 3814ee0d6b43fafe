#pragma once

// The activity lamp: lit green or red by every data byte the decoder
// handles, and turned grey by `timer` 45 ms after the last byte that lit it.

#include "board/rgb.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace oxel {

class Lamp : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    static constexpr Rgb Red{255, 0, 0};
    static constexpr Rgb Green{0, 255, 0};
    // The setup window's own background: the lamp looks switched off.
    static constexpr Rgb Grey{128, 128, 128};
    static constexpr int IntervalMs = 45;

    // Starts red with `timer` running, as when the setup window opens.
    explicit Lamp(QObject *parent = nullptr);

    Rgb colour() const { return m_colour; }
    // Runs while the lamp is lit.
    const QTimer &timer() const { return m_timer; }

    // Paints the lamp; the 45 ms count again from `at`, the time the byte
    // came.
    void light(Rgb colour, Clock::time_point at = Clock::now());

Q_SIGNALS:
    void colourChanged(oxel::Rgb colour);

private:
    void setColour(Rgb colour);
    void tick();

    QTimer m_timer;
    Rgb m_colour = Red;
    Clock::time_point m_litAt;
};

} // namespace oxel
