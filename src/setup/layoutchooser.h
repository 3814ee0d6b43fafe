#pragma once

// The choice of layout and the caption texts it shows: the fourteen caption
// slots, the chosen layout, and the four caption edit boxes as a view of the
// chosen layout's slots. The setup window only mirrors what is held here.

#include "compose/captiontexts.h"

#include <QObject>
#include <QString>

#include <array>

namespace oxel {

class LayoutChooser : public QObject
{
    Q_OBJECT

public:
    static constexpr int Layouts = 6;
    static constexpr int Boxes = 4;
    static constexpr int DigitPlaceholders = 15;

    explicit LayoutChooser(QObject *parent = nullptr);

    int layoutIndex() const { return m_layoutIndex; }
    const CaptionTexts &captionTexts() const { return m_captions; }
    // Replaces one slot; the boxes are not refilled (the next selection does that).
    void setCaptionText(int slot, const QString &text);

    // The layout selection: layoutIndex first, then the boxes shown or
    // hidden, then the shown boxes filled from their slots. Always runs.
    void selectLayout(int k);
    // Option button, preview box and digit placeholder clicks: they choose
    // layout k, which runs the selection only when k is not chosen already.
    void optionClicked(int k);
    void previewClicked(int k);
    void digitPlaceholderClicked(int i);
    // A change of caption edit box `box` (keystroke, paste, deletion, fill).
    void captionEdited(int box, const QString &text);

    bool boxVisible(int j) const;
    QString boxText(int j) const;

    static int firstSlot(int layout);
    static int captionCount(int layout);
    // The preview that holds digit placeholder i (0..14), or -1.
    static int previewOfDigitPlaceholder(int i);

Q_SIGNALS:
    // The chosen layout, the boxes' visibility or their texts changed.
    void boxesChanged();

private:
    void chooseOption(int k);
    void fillBox(int j, const QString &text);

    int m_layoutIndex = 0;
    CaptionTexts m_captions;
    std::array<QString, Boxes> m_boxTexts;
    std::array<bool, Boxes> m_boxVisible{true, false, false, false};
};

} // namespace oxel
