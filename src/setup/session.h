#pragma once

// One running program's models, wired to each other: the display board, the
// activity lamp, the frame decoder, the serial link, the composer, the
// preview colours, the colour editor and the layout chooser. Built from the
// platform seams, so tests run it against fakes or real Qt objects alike.

#include "board/board.h"
#include "compose/displaycomposer.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "setup/colourmodel.h"
#include "setup/layoutchooser.h"
#include "setup/previewcolours.h"

namespace oxel {

class MessageBox;
class SerialPortSeam;
class TextMeasurer;

struct Session
{
    Session(SerialPortSeam &port, TextMeasurer &measurer, MessageBox &messages);

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Board board;
    PreviewColours previews;
    Lamp lamp;
    FrameDecoder decoder;
    SerialLink link;
    DisplayComposer composer;
    ColourModel colours;
    LayoutChooser layouts;
};

} // namespace oxel
