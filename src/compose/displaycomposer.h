#pragma once

// What the "Fullscreen" button does: refuse without a serial port, otherwise
// compose the display window for the chosen layout and show it.

#include "compose/captiontexts.h"

#include <QString>

#include <QtGlobal>

#include <functional>

namespace oxel {

class Board;
class FrameDecoder;
class MessageBox;
class TextMeasurer;

class DisplayComposer
{
public:
    // The refusal shown when the port list stands at "off".
    static const QString NoPortMessage;

    DisplayComposer(Board &board, TextMeasurer &measurer, FrameDecoder &decoder, MessageBox &messageBox);

    void composeDisplay(int layoutIndex, const CaptionTexts &texts);
    // The layout of the last composition, -1 before the first: viewers other
    // than the display window learn from it what the board's geometry shows.
    int composedLayout() const { return m_composedLayout; }
    // The click of "Fullscreen"; portIndex 0 is "off".
    void fullscreenClicked(int portIndex, int layoutIndex, const CaptionTexts &texts);
    // What the click does once a port is chosen; also without one, where
    // nobody attends the start and the audience is better served by the
    // board as stored than by a refusal nobody reads.
    void showDisplay(int layoutIndex, const CaptionTexts &texts);
    // Runs after every click that shows the display, shown before or not, so
    // the window can come to the front and take the keyboard each time.
    // One handler (the display window); a second would silently replace the first.
    void setShownHandler(std::function<void()> shown)
    {
        Q_ASSERT(!shown || !m_shown);
        m_shown = std::move(shown);
    }

private:
    Board &m_board;
    TextMeasurer &m_measurer;
    FrameDecoder &m_decoder;
    MessageBox &m_messageBox;
    std::function<void()> m_shown;
    int m_composedLayout = -1;
};

} // namespace oxel
