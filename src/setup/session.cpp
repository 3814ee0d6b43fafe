/*
 * Wires the models through their constructors; declaration order builds board and lamp before the
 * decoder.
 */
#include "setup/session.h"

namespace oxel {

Session::Session(SerialPortSeam &port, TextMeasurer &measurer, MessageBox &messages)
    : decoder(board, lamp)
    , link(port, decoder)
    , composer(board, measurer, decoder, messages)
    , colours(board, previews)
{
}

} // namespace oxel
