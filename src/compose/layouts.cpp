#include "compose/layouts.h"

#include "board/board.h"
#include "compose/fitting.h"
#include "platform/seams/expect.h"

#include <QStringLiteral>

#include <initializer_list>

namespace oxel {

namespace {

// The sample texts of the font searches: a digit for the cells, a capital
// for the height of a caption line.
const QString &digitSample()
{
    static const QString text = QStringLiteral("8");
    return text;
}

const QString &captionHeightSample()
{
    static const QString text = QStringLiteral("S");
    return text;
}

struct WindowSize
{
    double W = 0;
    double H = 0;
};

WindowSize windowSize(const Board &board)
{
    const Element &window = board[windowId()];
    return {double(window.width), double(window.height)};
}

void showPanel(Board &board, int k, int left, int top, int width, int height)
{
    const ElementId panel = panelId(k);
    board.setLeft(panel, left);
    board.setTop(panel, top);
    board.setWidth(panel, width);
    board.setHeight(panel, height);
    board.setVisible(panel, true);
}

// Gives the cells of the panels one digit width, separator width, height and
// digit font, all derived from the panels' width w and height h.
void sizeCells(Board &board, TextMeasurer &measurer, std::initializer_list<int> panels, int w, int h)
{
    const int cw = snapToPixel(w / 7.0);
    const int sw = snapToPixel(w / 21.0);
    const int sd = fitFontSize(measurer, digitSample(), cw, digitSample(), h);
    for (const int k : panels) {
        for (int i = Board::CellsPerLine * k; i < Board::CellsPerLine * (k + 1); ++i) {
            board.setWidth(cellId(i), cw);
            board.setHeight(cellId(i), h);
            board.setFontSize(cellId(i), sd);
            board.setWidth(separatorId(i), sw);
            board.setHeight(separatorId(i), h);
            board.setFontSize(separatorId(i), sd);
        }
    }
}

// Places caption label k and puts its text in; its font size comes after,
// so that the search measures the text that is shown.
void showCaption(Board &board, int k, int left, int top, int width, int height, const QString &text)
{
    const ElementId caption = captionId(k);
    board.setLeft(caption, left);
    board.setTop(caption, top);
    board.setWidth(caption, width);
    board.setHeight(caption, height);
    board.setCaption(caption, text);
    board.setVisible(caption, true);
}

// Caption label k standing on top of a panel: same left and width, its
// bottom edge on the panel's top edge.
void showCaptionAbove(Board &board, int k, int panelIndex, int band, const QString &text)
{
    const Element &panel = board[panelId(panelIndex)];
    showCaption(board, k, panel.left, panel.top - band, panel.width, band, text);
}

int fitCaption(Board &board, TextMeasurer &measurer, int k, int w, int band)
{
    return fitFontSize(measurer, board[captionId(k)].caption, w, captionHeightSample(), band);
}

// Layouts 0 to 2: one search on the first label's text, its size for all.
void fitCaptionsTogether(Board &board, TextMeasurer &measurer, int count, int w, int band)
{
    const int size = fitCaption(board, measurer, 0, w, band);
    for (int k = 0; k < count; ++k)
        board.setFontSize(captionId(k), size);
    board.setAlignment(captionId(0), Alignment::Left);
}

// Layouts 3 to 5: one search per label, each on its own text.
void fitCaptionsEach(Board &board, TextMeasurer &measurer, int count, int w, int band)
{
    for (int k = 0; k < count; ++k)
        board.setFontSize(captionId(k), fitCaption(board, measurer, k, w, band));
}

} // namespace

void applyLayout0(Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    const auto [W, H] = windowSize(board);
    const int h = snapToPixel(H / 3.1);
    const int w = snapToPixel(W / 1.02);
    const int x = snapToPixel((W - w) / 2);
    const int y = snapToPixel((H - h) / 2);
    showPanel(board, 0, x, y, w, h);
    sizeCells(board, measurer, {0}, w, h);

    const int band = snapToPixel(H / 12);
    showCaptionAbove(board, 0, 0, band, texts[0]);
    fitCaptionsTogether(board, measurer, 1, w, band);
}

void applyLayout1(Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    const auto [W, H] = windowSize(board);
    const int h = snapToPixel(H / 3.1);
    const int w = snapToPixel(W / 1.02);
    const int x = snapToPixel((W - w) / 2);
    const int t = snapToPixel(H / 7);
    showPanel(board, 0, x, t, w, h);
    showPanel(board, 1, x, 4 * t, w, h);
    sizeCells(board, measurer, {0, 1}, w, h);

    const int band = snapToPixel(H / 12);
    showCaptionAbove(board, 0, 0, band, texts[1]);
    showCaptionAbove(board, 1, 1, band, texts[2]);
    fitCaptionsTogether(board, measurer, 2, w, band);
}

void applyLayout2(Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    const auto [W, H] = windowSize(board);
    const int h = snapToPixel(H / 4.9);
    const int w = snapToPixel(W / 1.3);
    const int x = snapToPixel((W - w) / 2);
    const int t = snapToPixel(H / 10);
    showPanel(board, 0, x, t, w, h);
    showPanel(board, 1, x, 4 * t, w, h);
    showPanel(board, 2, x, 7 * t, w, h);
    sizeCells(board, measurer, {0, 1, 2}, w, h);

    const int band = snapToPixel(H / 13);
    showCaptionAbove(board, 0, 0, band, texts[3]);
    showCaptionAbove(board, 1, 1, band, texts[4]);
    showCaptionAbove(board, 2, 2, band, texts[5]);
    fitCaptionsTogether(board, measurer, 3, w, band);
}

void applyLayout3(Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    const auto [W, H] = windowSize(board);
    const int h = snapToPixel(H / 5.1);
    const int w = snapToPixel(W / 2.09);
    const int m = snapToPixel((W - w) / 30);
    const int y = snapToPixel(H / 2.1);
    // The right column stands at 30 m, which leaves it a little further from
    // the right edge than the left column is from the left one.
    showPanel(board, 0, m, y, w, h);
    showPanel(board, 1, 30 * m, y, w, h);
    sizeCells(board, measurer, {0, 1}, w, h);

    const int band = snapToPixel(H / 15);
    // The title spans the screen but is fitted to one panel's width.
    showCaption(board, 0, m, snapToPixel(H / 20), int(W) - 2 * m, band, texts[6]);
    showCaptionAbove(board, 1, 0, band, texts[7]);
    showCaptionAbove(board, 2, 1, band, texts[8]);
    fitCaptionsEach(board, measurer, 3, w, band);
    board.setAlignment(captionId(0), Alignment::Centre);
}

void applyLayout4(Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    const auto [W, H] = windowSize(board);
    const int h = snapToPixel(H / 5.1);
    const int w = snapToPixel(W / 2.09);
    const int m = snapToPixel((W - w) / 30);
    const int t1 = snapToPixel(H / 3.7);
    const int t2 = snapToPixel(H / 1.7);
    showPanel(board, 0, m, t1, w, h);
    showPanel(board, 1, 30 * m, t1, w, h);
    showPanel(board, 2, m, t2, w, h);
    showPanel(board, 3, 30 * m, t2, w, h);
    sizeCells(board, measurer, {0, 1, 2, 3}, w, h);

    const int band = snapToPixel(H / 15);
    for (int k = 0; k < 4; ++k)
        showCaptionAbove(board, k, k, band, texts[size_t(9 + k)]);
    fitCaptionsEach(board, measurer, 4, w, band);
    board.setAlignment(captionId(0), Alignment::Left);
}

void applyLayout5(Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    const auto [W, H] = windowSize(board);
    const int h = snapToPixel(H / 3.1);
    const int w = snapToPixel(W / 1.02);
    const int x = snapToPixel((W - w) / 2);
    showPanel(board, 1, x, snapToPixel((H - h) / 3), w, h);
    sizeCells(board, measurer, {1}, w, h);

    // The small lines get their own, as a rule smaller, digit size.
    const int smallH = snapToPixel(H / 5.1);
    const int smallW = snapToPixel(W / 2.09);
    const int smallM = snapToPixel((W - smallW) / 30);
    const int smallTop = snapToPixel(H / 1.5);
    showPanel(board, 0, smallM, smallTop, smallW, smallH);
    showPanel(board, 2, 30 * smallM, smallTop, smallW, smallH);
    sizeCells(board, measurer, {0, 2}, smallW, smallH);

    const int band = snapToPixel(H / 15);
    showCaption(board, 0, x, snapToPixel(H / 20), w, band, texts[13]);
    fitCaptionsEach(board, measurer, 1, w, band);
    board.setAlignment(captionId(0), Alignment::Centre);
}

void applyLayout(int layoutIndex, Board &board, TextMeasurer &measurer, const CaptionTexts &texts)
{
    if (!OXEL_EXPECT(layoutIndex >= 0 && layoutIndex <= 5))
        return;
    switch (layoutIndex) {
    case 0: applyLayout0(board, measurer, texts); break;
    case 1: applyLayout1(board, measurer, texts); break;
    case 2: applyLayout2(board, measurer, texts); break;
    case 3: applyLayout3(board, measurer, texts); break;
    case 4: applyLayout4(board, measurer, texts); break;
    case 5: applyLayout5(board, measurer, texts); break;
    default: break;
    }
}

} // namespace oxel
