#pragma once

// A board, decoder and composer as the running program has them, with the
// window's size set the way the display window's load step sets it.

#include "board/board.h"
#include "compose/displaycomposer.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "platform/seams/messagebox.h"
#include "testmeasurer.h"

#include <QStringList>

// Records every message instead of showing it.
class RecordingMessageBox final : public oxel::MessageBox
{
public:
    QStringList texts;
    QList<Icon> icons;

    void showMessage(const QString &text, Icon icon) override
    {
        texts << text;
        icons << icon;
    }
};

struct ComposeFixture
{
    explicit ComposeFixture(int widthPixels = 1024, int heightPixels = 768)
    {
        board.setWidth(oxel::windowId(), 15 * widthPixels);
        board.setHeight(oxel::windowId(), 15 * heightPixels);
    }

    void compose(int layout) { composer.composeDisplay(layout, texts); }

    oxel::Board board;
    oxel::Lamp lamp;
    oxel::FrameDecoder decoder{board, lamp};
    TestMeasurer measurer;
    RecordingMessageBox messages;
    oxel::DisplayComposer composer{board, measurer, decoder, messages};
    oxel::CaptionTexts texts;
};
