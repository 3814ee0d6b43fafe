/*
 * Both ways to show the display meet in showDisplay(): a click passes the port check first, a
 * start without a port calls it directly.
 */
#include "compose/displaycomposer.h"

#include "board/board.h"
#include "compose/composedisplay.h"
#include "platform/seams/logging.h"
#include "platform/seams/messagebox.h"

namespace oxel {

const QString DisplayComposer::NoPortMessage = QStringLiteral("Sie haben keinen Com-Anschluß gewählt!");

DisplayComposer::DisplayComposer(Board &board, TextMeasurer &measurer, FrameDecoder &decoder,
                                 MessageBox &messageBox)
    : m_board(board)
    , m_measurer(measurer)
    , m_decoder(decoder)
    , m_messageBox(messageBox)
{
}

void DisplayComposer::composeDisplay(int layoutIndex, const CaptionTexts &texts)
{
    // Set before the board changes, so a viewer reacting to a change already reads the new index.
    m_composedLayout = layoutIndex;
    // Without oxel:: the name would find this member, which hides the free function.
    oxel::composeDisplay(m_board, m_measurer, m_decoder, layoutIndex, texts);
}

void DisplayComposer::fullscreenClicked(int portIndex, int layoutIndex, const CaptionTexts &texts)
{
    // Returning here leaves board, composed layout and a display already shown untouched.
    if (portIndex == 0) {
        qCDebug(lcCompose) << "full screen refused: no port chosen";
        m_messageBox.showMessage(NoPortMessage, MessageBox::Icon::None);
        return;
    }
    showDisplay(layoutIndex, texts);
}

void DisplayComposer::showDisplay(int layoutIndex, const CaptionTexts &texts)
{
    composeDisplay(layoutIndex, texts);
    m_board.setVisible(windowId(), true);
    // Comes last: Form1::present() gives up while the board's window is still hidden.
    if (m_shown)
        m_shown();
}

} // namespace oxel
