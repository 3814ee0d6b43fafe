#include "setup/layoutchooser.h"

#include "platform/seams/expect.h"

namespace oxel {

namespace {

constexpr std::array<int, LayoutChooser::Layouts> FirstSlots{0, 1, 3, 6, 9, 13};
constexpr std::array<int, LayoutChooser::Layouts> CaptionCounts{1, 2, 3, 3, 4, 1};

// Which preview box each digit placeholder digitPlaceholder(0..14) stands in.
constexpr std::array<int, LayoutChooser::DigitPlaceholders> PreviewOfDigit{2, 0, 2, 1, 1, 4, 2, 4,
                                                                           4, 4, 3, 3, 5, 5, 5};

constexpr bool isLayout(int k)
{
    return k >= 0 && k < LayoutChooser::Layouts;
}

} // namespace

LayoutChooser::LayoutChooser(QObject *parent)
    : QObject(parent)
{
}

int LayoutChooser::firstSlot(int layout)
{
    return isLayout(layout) ? FirstSlots[size_t(layout)] : 0;
}

int LayoutChooser::captionCount(int layout)
{
    return isLayout(layout) ? CaptionCounts[size_t(layout)] : 0;
}

int LayoutChooser::previewOfDigitPlaceholder(int i)
{
    return i >= 0 && i < DigitPlaceholders ? PreviewOfDigit[size_t(i)] : -1;
}

void LayoutChooser::setCaptionText(int slot, const QString &text)
{
    if (OXEL_EXPECT(slot >= 0 && slot < CaptionSlots))
        m_captions[size_t(slot)] = text;
}

void LayoutChooser::selectLayout(int k)
{
    // Stored setups, files and the command line are held to 0..5 where they
    // are read; any other index is a bug of the calling code.
    if (!OXEL_EXPECT(isLayout(k)))
        return;
    // layoutIndex comes first: filling a box below raises its change, and that
    // must store into the slots of layout k.
    m_layoutIndex = k;
    const int n = captionCount(k);
    for (int j = 0; j < Boxes; ++j)
        m_boxVisible[size_t(j)] = j < n;
    for (int j = 0; j < n; ++j)
        fillBox(j, m_captions[size_t(firstSlot(k) + j)]);
    Q_EMIT boxesChanged();
}

void LayoutChooser::fillBox(int j, const QString &text)
{
    // Filling a box is a change of it like any keystroke.
    m_boxTexts[size_t(j)] = text;
    const int n = captionCount(m_layoutIndex);
    if (j < n)
        m_captions[size_t(firstSlot(m_layoutIndex) + j)] = text;
}

void LayoutChooser::chooseOption(int k)
{
    if (isLayout(k) && k != m_layoutIndex)
        selectLayout(k);
}

void LayoutChooser::optionClicked(int k)
{
    if (OXEL_EXPECT(isLayout(k)))
        chooseOption(k);
}

void LayoutChooser::previewClicked(int k)
{
    if (OXEL_EXPECT(isLayout(k)))
        chooseOption(k);
}

void LayoutChooser::digitPlaceholderClicked(int i)
{
    if (OXEL_EXPECT(i >= 0 && i < DigitPlaceholders))
        chooseOption(previewOfDigitPlaceholder(i));
}

void LayoutChooser::captionEdited(int box, const QString &text)
{
    if (!OXEL_EXPECT(box >= 0 && box < Boxes))
        return;
    fillBox(box, text);
    Q_EMIT boxesChanged();
}

bool LayoutChooser::boxVisible(int j) const
{
    return OXEL_EXPECT(j >= 0 && j < Boxes) && m_boxVisible[size_t(j)];
}

QString LayoutChooser::boxText(int j) const
{
    return OXEL_EXPECT(j >= 0 && j < Boxes) ? m_boxTexts[size_t(j)] : QString();
}

} // namespace oxel
