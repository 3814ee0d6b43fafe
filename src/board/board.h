#pragma once

// The display board: plain data for every element of the display window
// (the window itself, four line panels, 24 character cells, 24 separator
// cells, four caption labels and the footer). The decoder, the composer and
// the colour editor write here; the display widget only paints what is here.
//
// Positions and sizes are in twips, font sizes in points. Cells are placed
// relative to their panel, everything else relative to the window.

#include "board/rgb.h"

#include <QString>

#include <array>
#include <bitset>
#include <chrono>
#include <functional>
#include <vector>

namespace oxel {

enum class Alignment : quint8 { Left, Centre };

enum class ElementKind : quint8 { Window, Panel, Cell, Separator, Caption, Footer };

// Names one element of the board, e.g. cellId(7) or panelId(1).
struct ElementId
{
    ElementKind kind = ElementKind::Window;
    int index = 0;

    friend constexpr bool operator==(const ElementId &, const ElementId &) = default;
};

// clang-format off
constexpr ElementId windowId() { return {ElementKind::Window, 0}; }
constexpr ElementId panelId(int k) { return {ElementKind::Panel, k}; }
constexpr ElementId cellId(int i) { return {ElementKind::Cell, i}; }
constexpr ElementId separatorId(int i) { return {ElementKind::Separator, i}; }
constexpr ElementId captionId(int k) { return {ElementKind::Caption, k}; }
constexpr ElementId footerId() { return {ElementKind::Footer, 0}; }
// clang-format on

struct Element
{
    QString caption;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    double fontSize = 0;
    Rgb foreColor;
    Rgb backColor;
    bool visible = true;
    Alignment alignment = Alignment::Left;

    friend bool operator==(const Element &, const Element &) = default;
};

class Board
{
public:
    static constexpr int Lines = 4;
    static constexpr int CellsPerLine = 6;
    static constexpr int Cells = Lines * CellsPerLine;
    static constexpr int Captions = 4;
    static constexpr int ElementCount = 1 + Lines + Cells + Cells + Captions + 1;
    static constexpr int CellTop = 60;

    // The footer's fixed text.
    static const QString FooterText;

    using ChangeSet = std::bitset<ElementCount>;

    Board();

    // An element that does not exist is a bug of the calling code
    // (platform/seams/expect.h): reads give an empty element, writes are ignored.
    const Element &element(ElementId id) const
    {
        static const Element none{};
        const int s = slot(id);
        return s < 0 ? none : m_elements[size_t(s)];
    }
    const Element &operator[](ElementId id) const { return element(id); }

    void setCaption(ElementId id, const QString &caption);
    void setLeft(ElementId id, int left);
    void setTop(ElementId id, int top);
    void setWidth(ElementId id, int width);
    void setHeight(ElementId id, int height);
    void setFontSize(ElementId id, double points);
    void setForeColor(ElementId id, Rgb colour);
    void setBackColor(ElementId id, Rgb colour);
    void setAlignment(ElementId id, Alignment alignment);
    // The separator cell at offset 5 of each line stays hidden and in place
    // for good: writes of its visibility or position are ignored.
    void setVisible(ElementId id, bool visible);

    // Empties the captions of all character and separator cells and of the
    // four caption labels.
    void clearTexts();

    // Takes the elements `which` as `other` holds them, marking those that
    // differ: a viewer that shows the board as it stood at one moment keeps
    // such a copy.
    void copyElements(const Board &other, const ChangeSet &which);

    static bool isHiddenForGood(ElementId id)
    {
        return id.kind == ElementKind::Separator && id.index % CellsPerLine == CellsPerLine - 1;
    }

    // Dense index 0..ElementCount-1 of an element (-1 for one that does not
    // exist), and its inverse.
    static int slot(ElementId id);
    static ElementId idAt(int slot);

    // Viewers of the board (the display window, the monitor, the web output)
    // each keep their own record of what changed. Every write that changes a
    // value marks its element for every viewer; a viewer's callback runs once
    // on the first mark (or completed frame) after its last takeChanges(), so
    // a burst of writes costs it one notification. The callback must not add
    // or remove viewers. With `everyFrame` it also runs at every completed
    // frame, taken or not (a viewer that takes the changes at frame ends
    // only, not at every write).
    using ViewerId = int;
    ViewerId addViewer(std::function<void()> onChange, bool everyFrame = false);
    void removeViewer(ViewerId id);
    ChangeSet takeChanges(ViewerId id);
    bool hasChanges(ViewerId id) const;

    // The decoder calls this at every end of a frame: viewers learn that the
    // device is alive even when the frame changed nothing.
    void frameCompleted();
    quint64 frameCount() const { return m_frames; }
    // Milliseconds since the epoch of the last completed frame; 0 before the first.
    qint64 lastFrameWallMs() const { return m_lastFrameWallMs; }
    std::chrono::steady_clock::time_point lastFrameSteady() const { return m_lastFrameSteady; }

private:
    Element &mut(ElementId id) { return m_elements[size_t(slot(id))]; }
    template <typename T> void write(ElementId id, T Element::*member, const T &value);
    void markChanged(ElementId id);

    struct Viewer
    {
        ViewerId id = 0;
        std::function<void()> onChange;
        ChangeSet changed;
        bool notified = false;
        bool everyFrame = false;
    };
    Viewer *viewer(ViewerId id);
    const Viewer *viewer(ViewerId id) const;

    std::array<Element, ElementCount> m_elements;
    std::vector<Viewer> m_viewers;
    ViewerId m_nextViewer = 1;
    quint64 m_frames = 0;
    qint64 m_lastFrameWallMs = 0;
    std::chrono::steady_clock::time_point m_lastFrameSteady{};
};

} // namespace oxel
