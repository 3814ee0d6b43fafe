#pragma once

// What the "Fullscreen" button does: refuse without a serial port, otherwise
// compose the display window for the chosen layout and show it.

#include "compose/captiontexts.h"

#include <QString>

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

    void ComposeDisplay(int layoutIndex, const CaptionTexts &texts);
    // The click of "Fullscreen"; portIndex 0 is "off".
    void fullscreenClicked(int portIndex, int layoutIndex, const CaptionTexts &texts);

private:
    Board &m_board;
    TextMeasurer &m_measurer;
    FrameDecoder &m_decoder;
    MessageBox &m_messageBox;
};

} // namespace oxel
