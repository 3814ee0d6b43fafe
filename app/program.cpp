#include "program.h"

#include <QCoreApplication>

#include <array>

namespace oxel {

namespace {

// The setup of a first start: the colours of the style "Yello", a caption
// for every slot, no port, layout 0.
constexpr std::array<Rgb, ColourModel::Groups> FactoryColours{
    Rgb{255, 255, 0}, Rgb{0, 0, 0}, Rgb{200, 200, 0}, Rgb{50, 50, 0}, Rgb{0, 0, 0}};

const std::array<QString, CaptionSlots> &factoryCaptions()
{
    static const std::array<QString, CaptionSlots> captions{
        QStringLiteral("Laufzeit:"), QStringLiteral("Startnummer:"), QStringLiteral("Laufzeit:"),
        QStringLiteral("Startnummer:"), QStringLiteral("Laufzeit:"), QStringLiteral("Speed:"),
        QStringLiteral("Lauf A"), QStringLiteral("Lane 1"), QStringLiteral("Lane 2"),
        QStringLiteral("Startnr:"), QStringLiteral("Startnr:"), QStringLiteral("Lane1:"),
        QStringLiteral("Lane2:"), QStringLiteral("1. Vorlauf")};
    return captions;
}

} // namespace

Program::Program()
{
    // The members above are the first steps of the load: the display window
    // exists and is hidden, the setup window has its width and its port
    // list. What is left is emptying the board and applying the setup.
    m_session.board.ClearBoard();
    restoreSettings();
    m_form2.showPortIndex();

    connect(&m_form2, &Form2::closing, this, &Program::shutDown);
}

Program::~Program() = default;

void Program::show()
{
    m_form2.show();
}

void Program::restoreSettings()
{
    for (int g = 1; g <= ColourModel::Groups; ++g) {
        const Rgb colour = FactoryColours[size_t(g - 1)];
        m_session.colours.setValue(g, 0, colour.red);
        m_session.colours.setValue(g, 1, colour.green);
        m_session.colours.setValue(g, 2, colour.blue);
    }
    for (int s = 0; s < CaptionSlots; ++s)
        m_session.layouts.setCaptionText(s, factoryCaptions()[size_t(s)]);
    // Captions first, so the layout selection shows them in the boxes.
    m_session.link.selectPort(0);
    m_session.layouts.selectLayout(0);
    // A value equal to the slider's initial one raised no repaint above.
    m_session.colours.repaintAll();
}

void Program::storeSettings()
{
}

void Program::shutDown()
{
    storeSettings();
    m_form1.close();
    QCoreApplication::quit();
}

} // namespace oxel
