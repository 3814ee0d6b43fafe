#pragma once

// One layout preview box `previewBox`(k): a miniature of layout k with its
// digit placeholders `digitPlaceholder` ("888888") and caption placeholders `captionPlaceholder`
// ("Text 1" ..), painted in the preview colours. A click on a digit
// placeholder or on the box itself is reported; caption placeholders swallow
// their clicks.

#include <QRect>
#include <QWidget>

#include <span>

namespace oxel {

class PreviewColours;

class LayoutPreview : public QWidget
{
    Q_OBJECT

public:
    // Where a placeholder stands in its box, in twips, and how it is lettered.
    struct Placeholder
    {
        int preview;
        bool digit; // digitPlaceholder when true, else captionPlaceholder
        int index;  // index within digitPlaceholder or captionPlaceholder
        int left, top, width, height;
        double points;
        bool centred;
        bool fitsText; // the label takes the size of its text
    };

    static std::span<const Placeholder> placeholders();

    LayoutPreview(int k, const PreviewColours &colours, QWidget *parent = nullptr);

    int index() const { return m_index; }
    // The placeholder's rectangle in this widget's pixels; empty when this
    // box does not hold it.
    QRect digitPlaceholderRect(int i) const;
    QRect captionPlaceholderRect(int i) const;

Q_SIGNALS:
    void boxClicked(int k);
    void digitPlaceholderClicked(int i);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString text(const Placeholder &p) const;
    QFont font(const Placeholder &p) const;
    QRect rectOf(const Placeholder &p) const;
    QRect placeholderRect(bool digit, int i) const;

    int m_index = 0;
    const PreviewColours &m_colours;
};

} // namespace oxel
