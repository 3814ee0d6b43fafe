#include "platform/x11/x11surface.h"

// Where there is no X server: never usable, so the window is painted
// through Qt's backing store.

namespace oxel {

class X11Surface::Recorder final : public PaintTarget
{
public:
    void fill(const QRect &, QColor) override {}
    void copy(const QRect &, const QImage &, QPoint) override {}
    void blend(const QRect &, const QImage &, QPoint) override {}
};

X11Surface::X11Surface(quintptr window, qsizetype budgetBytes)
    : m_window(window)
    , m_why("there is no X connection")
    , m_budgetBytes(budgetBytes)
    , m_recorder(std::make_unique<Recorder>())
{
}

X11Surface::~X11Surface() = default;

PaintTarget &X11Surface::begin()
{
    return *m_recorder;
}

void X11Surface::end() {}

quint64 X11Surface::keepImage(const QImage &)
{
    return 0;
}

QImage X11Surface::keptImage(quint64) const
{
    return {};
}

void X11Surface::release(quint64) {}

} // namespace oxel
