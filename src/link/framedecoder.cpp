#include "link/framedecoder.h"

#include "link/lamp.h"
#include "platform/seams/bytesource.h"
#include "platform/seams/expect.h"
#include "platform/seams/windows1252.h"

namespace oxel {

namespace {

// Bytes from the device are Windows-1252. Control characters show as a
// blank cell: they carry no glyph, and a blank keeps the cell one character
// wide. That takes in 0..31 and 127, and the five codes that 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), which read as C1 control codes.
char16_t unicodeOf(int byte)
{
    const char16_t c = fromWindows1252(uchar(byte));
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return u' ';
    return c;
}

// One shared string per byte value: writing a character is a reference
// copy, with no allocation and no conversion per byte.
const std::array<QString, 256> &characterTexts()
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = QString(QChar(unicodeOf(b)));
        return t;
    }();
    return texts;
}

const QString &separatorText(Separator pendingSep)
{
    static const QString blank = QStringLiteral(" ");
    static const QString point = QStringLiteral(".");
    static const QString colon = QStringLiteral(":");
    switch (pendingSep) {
    case Separator::Point: return point;
    case Separator::Colon: return colon;
    case Separator::Blank: break;
    }
    return blank;
}

} // namespace

FrameDecoder::FrameDecoder(Board &board, Lamp &lamp)
    : m_board(board)
    , m_lamp(lamp)
{
    characterTexts();
}

void FrameDecoder::drain(ByteSource &source)
{
    // One look at the clock for all: the bytes came together.
    const Clock::time_point now = Clock::now();
    while (source.bytesWaiting() > 0) {
        const int byte = source.readByte();
        // A port that reports bytes but cannot deliver them must not keep
        // the GUI thread spinning; its next event drains again.
        if (byte < 0 || byte > 255)
            return;
        handleByte(quint8(byte), now);
    }
}

void FrameDecoder::handleByte(quint8 rxByte, Clock::time_point at)
{
    m_lastByteAt = at;
    if (rxByte == StartByte && !m_inFrame) {
        m_inFrame = true;
        m_cellCursor = 0;
        m_pendingSep = Separator::Blank;
        return;
    }
    if (rxByte == EndByte) {
        m_inFrame = false;
        endOfFrame();
        m_board.frameCompleted();
        return;
    }

    m_lamp.light(m_inFrame ? Lamp::Green : Lamp::Red, at);
    if (!m_inFrame)
        return;
    if (rxByte == PointCode) {
        m_pendingSep = Separator::Point;
        return;
    }
    if (rxByte == ColonCode) {
        m_pendingSep = Separator::Colon;
        return;
    }

    // The board has 24 cells. Characters beyond the 24th of a frame, and the
    // separator code before each of them, are dropped; the cursor stays at
    // 24 so an endless frame can neither reach past the board nor overflow.
    if (m_cellCursor < Board::Cells) {
        m_board.setCaption(cellId(m_cellCursor), characterTexts()[rxByte]);
        m_board.setCaption(separatorId(m_cellCursor), separatorText(m_pendingSep));
        ++m_cellCursor;
    }
    m_pendingSep = Separator::Blank;
}

const QString &FrameDecoder::separatorPattern(int line) const
{
    static const QString none;
    if (!OXEL_EXPECT(line >= 1 && line <= Board::Lines))
        return none;
    return m_sepPatterns[size_t(line - 1)];
}

void FrameDecoder::clearSeparatorPatterns()
{
    for (QString &pattern : m_sepPatterns)
        pattern.clear();
}

void FrameDecoder::realignAllLines()
{
    clearSeparatorPatterns();
    endOfFrame();
}

void FrameDecoder::forgetOpenFrame()
{
    m_inFrame = false;
    m_cellCursor = 0;
    m_pendingSep = Separator::Blank;
}

// Compares the line's joined separator captions with a stored pattern
// without building the joined text: most frames change no separator.
bool FrameDecoder::sepCaptionsEqual(int line, const QString &pattern) const
{
    const QStringView rest(pattern);
    qsizetype pos = 0;
    const int b = Board::CellsPerLine * line;
    for (int i = b; i < b + Board::CellsPerLine; ++i) {
        const QString &caption = m_board[separatorId(i)].caption;
        if (rest.size() - pos < caption.size() || rest.sliced(pos, caption.size()) != caption)
            return false;
        pos += caption.size();
    }
    return pos == rest.size();
}

void FrameDecoder::endOfFrame()
{
    for (int line = 0; line < Board::Lines; ++line) {
        QString &pattern = m_sepPatterns[size_t(line)];
        if (sepCaptionsEqual(line, pattern))
            continue;
        const int b = Board::CellsPerLine * line;
        pattern.clear();
        for (int i = b; i < b + Board::CellsPerLine; ++i)
            pattern += m_board[separatorId(i)].caption;
        realignLine(b);
    }
}

// Packs the line flush right from its last character cell, which stays
// where the composer put it: each shown separator (anything but a single
// blank, a never-written empty one included) gets its own gap.
void FrameDecoder::realignLine(int b)
{
    static const QString blank = QStringLiteral(" ");
    for (int i = b + 4; i >= b; --i) {
        const int rightLeft = m_board[cellId(i + 1)].left;
        const Element &sep = m_board[separatorId(i)];
        int left = rightLeft - m_board[cellId(i)].width;
        m_board.setLeft(separatorId(i), rightLeft - sep.width);
        if (sep.caption != blank)
            left -= sep.width;
        m_board.setLeft(cellId(i), left);
    }
}

} // namespace oxel
