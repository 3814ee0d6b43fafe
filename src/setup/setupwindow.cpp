/*
 * Builds the program's setup window from nested frames at fixed twip coordinates and keeps it in
 * step with the session's models. User input goes from each widget's signal to the colour editor,
 * the layout chooser, the serial link or the composer, which hold the actual state. Changes come
 * back by signal or listener: colour changes only set dirty marks, which a zero-interval timer
 * later turns into one refresh, while the caption boxes, the lamp and the status text are updated
 * directly. The constructor has to build the widgets before it connects the models to them and
 * runs the first sync.
 */
#include "setup/setupwindow.h"

#include "platform/gui/twips.h"
#include "setup/hourglassicon.h"
#include "setup/lampwidget.h"
#include "setup/layoutpreview.h"
#include "setup/palettes.h"
#include "setup/portlist.h"
#include "setup/setupframe.h"
#include "setup/stylepresets.h"
#include "setup/swatchlabel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>

namespace oxel {

const QString SetupWindow::Caption =
    QStringLiteral("Velorin       Oxel3 - PC Monitor - Display Converter  V3.40");

namespace {

const QColor Grey(128, 128, 128);
const QColor Yellow(255, 255, 0);
// Used for the window's Base role and again in the port list's own palette, so the edit boxes and
// the list field match.
const QColor LightYellow(255, 255, 192);
const QColor White(255, 255, 255);
const QColor ButtonFace(212, 208, 200);

// Position and size are converted separately, so a right edge is the sum of two converted values
// and edges that meet in twips need not meet to the pixel.
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QFont setupFont(double points)
{
    QFont font;
    // Qt takes the first of these families that is installed; the later ones are fallbacks.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setBold(true);
    font.setPointSizeF(points);
    return font;
}

// Expects pixels, as twipsRect() returns them. Handing the same pointer back, with its concrete
// type, lets a widget be created, placed, named and stored in one expression; ownership stays with
// the parent given to the widget's constructor.
template <typename W> W *place(W *widget, const QRect &twips, const QString &name)
{
    widget->setGeometry(twips);
    widget->setObjectName(name);
    return widget;
}

QLabel *addLabel(QWidget *parent, const QString &text, QRect at, const QString &name = {})
{
    auto *label = place(new QLabel(text, parent), at, name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *addButton(QWidget *parent, const QString &text, QRect at, const QString &name)
{
    auto *button = place(new QPushButton(text, parent), at, name);
    // Enter on a focused button presses that button; anywhere else it
    // reaches the window, which presses "Fullscreen".
    button->setAutoDefault(true);
    return button;
}

// The five colour frames differ only in these.
struct ColourFrame
{
    ColourGroup group;
    const char *caption;
    // In twips from the corner of the layout frame, which is the parent of the colour frames.
    int left, top;
    // In twips from the colour frame's own top. Eight swatches make four rows from 720 and twelve
    // make six rows from 240, so in both cases the last row stands at 1440.
    int swatchTop;           // first swatch row
    const char *copyCaption; // nullptr: no copy button
    // The Screen row has no button, so its own group and the number 0 merely fill the fields
    // there.
    ColourGroup copySource;  // only with a copy button
    int copyButton;          // the button's number in CommandN
};

// The button numbers become object names and must not clash with others: Command2 is the
// Fullscreen button, Command6_0 onwards the style buttons, Command7 and Command8 Load and Save.
constexpr ColourFrame ColourFrames[] = {
    {ColourGroup::DigitsFore, " Digits Vordergrund: ", 360, 1740, 720, "wie text", ColourGroup::TextFore, 1},
    {ColourGroup::DigitsBack, " Digits Hintergrund:", 4020, 1740, 720, "wie screen", ColourGroup::Screen, 3},
    {ColourGroup::TextFore, " Text Vordergrund: ", 360, 3660, 720, "wie digit", ColourGroup::DigitsFore, 4},
    {ColourGroup::TextBack, " Text Hintergrund: ", 4020, 3660, 720, "wie digit", ColourGroup::DigitsBack, 5},
    {ColourGroup::Screen, " Screen: ", 4020, 5580, 240, nullptr, ColourGroup::Screen, 0},
};

// The frames form a grid with gaps of 105 twips: 360 + 3555 = 3915 against the next column at
// 4020, and 1740 + 1815 = 3555 against the next row at 3660. The style frame uses the same size to
// fill the free place at the lower left.
constexpr int ColourFrameWidth = 3555;
constexpr int ColourFrameHeight = 1815;
// This array and the next are indexed by colour channel, so each needs an entry for every channel
// below ColourModel::Channels.
constexpr int ChannelTops[] = {300, 660, 1020};
constexpr int ValueLabelLefts[] = {120, 780, 1440};

} // namespace

// A Session cannot be copied, so the window works on the caller's own object, which must stay
// alive until the destructor has detached its listener. CustomizeWindowHint switches off the
// default title bar hints, so that only the title and the close button named here are asked for.
SetupWindow::SetupWindow(Session &session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , m_session(session)
{
    setWindowTitle(Caption);
    setWindowIcon(hourglassIcon());
    setObjectName(QStringLiteral("Form2"));

    // Set on the window, these roles pass down to its children by palette inheritance. Labels
    // therefore come out yellow unless they get a palette of their own, as the status and notice
    // labels do.
    QPalette look = palette();
    look.setColor(QPalette::Window, Grey);
    look.setColor(QPalette::WindowText, Yellow);
    look.setColor(QPalette::Base, LightYellow);
    look.setColor(QPalette::Text, Qt::black);
    look.setColor(QPalette::Button, ButtonFace);
    look.setColor(QPalette::ButtonText, Qt::black);
    look.setColor(QPalette::Light, White);
    look.setColor(QPalette::Dark, QColor(64, 64, 64));
    setPalette(look);
    setAutoFillBackground(true);
    // Inherited by the children like the palette; the box numbers and the Fullscreen button are
    // given larger sizes later.
    setFont(setupFont(8.25));

    // The controls sit on a client area of the design's size; the menu bar,
    // once a feature adds a menu, goes above it and the window grows by it.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setFixedSize(twipsToPixels(WidthTwips), twipsToPixels(HeightTwips));
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    // Hidden until menu() adds the first menu; a hidden menu bar takes no height in the layout.
    m_menuBar->setVisible(false);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setMenuBar(m_menuBar);
    // F10 opens the first menu, wherever the focus is in the window (Alt
    // with a menu's underlined letter opens that one).
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        // Read on each key press, so menus added after construction count too, and without any
        // menu the key does nothing.
        const QList<QAction *> menus = m_menuBar->actions();
        if (m_menuBar->isVisible() && !menus.isEmpty())
            m_menuBar->setActiveAction(menus.first());
    });
    frame->addWidget(m_client);
    // It cannot be resized: the window is always its contents' size.
    frame->setSizeConstraint(QLayout::SetFixedSize);

    // These calls fill the widget pointers that the connections and first syncs below use, so they
    // must come first. Their order also sets the initial tab order, since Qt chains focus in order
    // of creation.
    buildLayoutFrame();
    buildPortFrame();
    buildTextFrame();
    buildSetupFrame();
    buildFullscreenFrame();

    // With an interval of zero the timer fires once control is back in the event loop, so several
    // colour changes made in one handler end in a single sync.
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(0);
    connect(&m_syncTimer, &QTimer::timeout, this, &SetupWindow::syncColours);
    connect(&m_session.colours, &ColourModel::groupRepainted, this, &SetupWindow::colourGroupRepainted);
    // The preview colours call this once and then stay silent until takeChanges(), which
    // syncColours() calls. Without that call, later preview changes would never reach the window.
    m_session.previews.setChangeListener([this] {
        m_previewsDirty = true;
        scheduleSync();
    });
    connect(&m_session.layouts, &LayoutChooser::boxesChanged, this, &SetupWindow::syncBoxes);
    connect(&m_session.lamp, &Lamp::colourChanged, m_lamp, &LampWidget::setColour);
    connect(&m_session.link, &SerialLink::statusChanged, m_status, &QLabel::setText);

    m_lamp->setColour(m_session.lamp.colour());
    m_status->setText(m_session.link.statusText());
    // The models may have changed before the window was connected, so everything is marked dirty
    // and copied once. This also takes any preview changes already pending, which would otherwise
    // keep the new listener from being called.
    m_dirtyGroups.set();
    m_previewsDirty = true;
    syncColours();
    syncBoxes();
    showPortIndex();
}

// Qt drops signal connections along with the window, but the listener is a plain function holding
// `this` and has to be cleared by hand. Clearing it also lets another window register, as
// setChangeListener() asserts that no listener is being replaced.
SetupWindow::~SetupWindow()
{
    // The session may outlive the window.
    m_session.previews.setChangeListener({});
}

// Returns the menu with this title and creates it on the first request, so several callers can add
// entries to the same one. The comparison is case-sensitive, and a shared menu keeps the title,
// mnemonic included, of whoever asked first. The menu bar owns the menu.
QMenu *SetupWindow::menu(const QString &title)
{
    // Titles match without their mnemonic mark: "&Anzeige" is "Anzeige".
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    for (QAction *action : m_menuBar->actions()) {
        if (QMenu *existing = action->menu(); existing && plain(existing->title()) == plain(title))
            return existing;
    }
    QMenu *created = m_menuBar->addMenu(title);
    m_menuBar->setVisible(true);
    return created;
}

SetupFrame *SetupWindow::addFrame(QWidget *parent, const QString &caption, int left, int top, int width,
                                  int height, const QString &name)
{
    return place(new SetupFrame(caption, parent), twipsRect(left, top, width, height), name);
}

void SetupWindow::buildLayoutFrame()
{
    SetupFrame *layoutFrame =
        addFrame(m_client, QStringLiteral(" Layout: "), 60, 60, 7755, 7515, QStringLiteral("Frame1"));

    for (int k = 0; k < LayoutChooser::Layouts; ++k) {
        // One column per layout, the preview above its radio button. The last, k = 5, starts at
        // 180 + 6300 = 6480 and ends at 7605, inside the frame's width of 7755.
        const int left = 180 + 1260 * k;
        auto *preview = place(new LayoutPreview(k, m_session.previews, layoutFrame),
                              twipsRect(left, 360, 1125, 885), QStringLiteral("Picture1_%1").arg(k));
        // Preview clicks go straight to the chooser; the radio button follows when boxesChanged
        // brings syncBoxes() round.
        connect(preview, &LayoutPreview::boxClicked, &m_session.layouts, &LayoutChooser::previewClicked);
        connect(preview, &LayoutPreview::digitPlaceholderClicked, &m_session.layouts,
                &LayoutChooser::digitPlaceholderClicked);
        m_previews[size_t(k)] = preview;

        // Radio buttons with the same parent exclude each other, so checking one unchecks the rest
        // without a button group.
        auto *option = place(new QRadioButton(QStringLiteral("Auswahl"), layoutFrame),
                             twipsRect(left, 1320, 1095, 255), QStringLiteral("Option1_%1").arg(k));
        // Checked by a click or by the arrow keys alike; the chooser ignores
        // the layout that is chosen already, so our own setChecked is harmless.
        connect(option, &QRadioButton::toggled, this, [this, k](bool checked) {
            // A change of choice toggles two buttons, the one losing the mark and the one gaining
            // it; only the latter names the new layout.
            if (checked)
                m_session.layouts.optionClicked(k);
        });
        m_options[size_t(k)] = option;
    }

    for (int i = 0; i < int(std::size(ColourFrames)); ++i)
        buildColourFrame(layoutFrame, i);
    buildStyleFrame(layoutFrame);
}

void SetupWindow::buildColourFrame(QWidget *parent, int index)
{
    const ColourFrame &colourFrame = ColourFrames[index];
    const ColourGroup g = colourFrame.group;
    const int n = groupNumber(g);
    // One frame per colour group 1 .. 5, each with its value labels (object names Frame3 .. Frame7, Label2 ..
    // Label6).
    SetupFrame *frame =
        addFrame(parent, QString::fromLatin1(colourFrame.caption), colourFrame.left, colourFrame.top,
                 ColourFrameWidth, ColourFrameHeight, QStringLiteral("Frame%1").arg(n + 2));

    const QString channelNames[] = {QStringLiteral("Rot"), QStringLiteral("Grün"), QStringLiteral("Blau")};
    for (int c = 0; c < ColourModel::Channels; ++c) {
        addLabel(frame, channelNames[c], twipsRect(120, ChannelTops[c], 465, 255));

        auto *slider = place(new QSlider(Qt::Horizontal, frame), twipsRect(600, ChannelTops[c], 1515, 375),
                             QStringLiteral("Sli%1_%2").arg(n).arg(c));
        slider->setRange(0, ColourModel::MaxValue);
        // The value label is not written here: it is refreshed by syncColours() after the model
        // reports the group as repainted.
        connect(slider, &QSlider::valueChanged, this,
                [this, g, c](int value) { m_session.colours.setValue(g, c, value); });
        m_sliders[groupIndex(g)][size_t(c)] = slider;

        m_valueLabels[groupIndex(g)][size_t(c)] =
            addLabel(frame, QString(), twipsRect(ValueLabelLefts[c], 1440, 615, 255),
                     QStringLiteral("Label%1_%2").arg(n + 1).arg(c));
    }

    // The qualification is needed: inside a member function a plain palette would find
    // QWidget::palette() and hide the free function.
    const std::span<const Swatch> swatches = oxel::palette(g);
    for (int i = 0; i < int(swatches.size()); ++i) {
        // Swatches run left, right, then down. For i = 5 this gives column 1 and row 2, so left
        // 2760 and, with a swatchTop of 720, top 1200. At 555 by 255 on a pitch of 540 by 240,
        // neighbours overlap by 15 twips and leave no gap.
        const int column = i % 2;
        const int row = i / 2;
        auto *swatch = place(new SwatchLabel(swatches[size_t(i)].colour, frame),
                             twipsRect(2220 + 540 * column, colourFrame.swatchTop + 240 * row, 555, 255),
                             QStringLiteral("SLab%1_%2").arg(n).arg(i));
        // Passes the index and not the colour, because a swatch's target can differ from the
        // colour it shows.
        connect(swatch, &SwatchLabel::clicked, this, [this, g, i] { m_session.colours.swatchClicked(g, i); });
    }

    if (colourFrame.copyCaption) {
        auto *copy =
            addButton(frame, QString::fromLatin1(colourFrame.copyCaption), twipsRect(2220, 300, 1095, 315),
                      QStringLiteral("Command%1").arg(colourFrame.copyButton));
        const ColourGroup source = colourFrame.copySource;
        // The frame's own group goes first and the group to copy from second: the button in the
        // DigitsFore frame passes DigitsFore, then TextFore.
        connect(copy, &QPushButton::clicked, this,
                [this, g, source] { m_session.colours.copyColourGroup(g, source); });
    }
}

void SetupWindow::buildStyleFrame(QWidget *parent)
{
    SetupFrame *styleFrame = addFrame(parent, QStringLiteral(" Stile: "), 360, 5580, ColourFrameWidth,
                                      ColourFrameHeight, QStringLiteral("Frame8"));
    // Four columns of four, filled column by column.
    for (int i = 0; i < StylePresetCount; ++i) {
        // For example, i = 6 gives column 1 and row 2, at left 960 and top 1005. The frame has
        // room for sixteen buttons: a seventeenth would start at 3480 and run past the frame's
        // width of 3555.
        const int column = i / 4;
        const int row = i % 4;
        auto *button = addButton(styleFrame, QString(StylePresets[size_t(i)].caption),
                                 twipsRect(120 + 840 * column, 255 + 375 * row, 795, 345),
                                 QStringLiteral("Command6_%1").arg(i));
        connect(button, &QPushButton::clicked, this, [this, i] { m_session.colours.applyStylePreset(i); });
    }
}

void SetupWindow::buildPortFrame()
{
    SetupFrame *portFrame = addFrame(m_client, QStringLiteral(" Schnittstelle: "), 7860, 60, 2475, 1215,
                                     QStringLiteral("Frame2"));
    addLabel(portFrame, QStringLiteral("Com-Anschluss:"), twipsRect(120, 300, 1440, 255));

    // The function is only stored here and runs when the list opens. PortList matches tips to
    // entries by position, so they must come in the order of the items added below; entries beyond
    // the last tip get an empty one.
    m_portList = place(new PortList([this] { return m_session.link.entryToolTips(); }, portFrame),
                       twipsRect(1560, 255, 825, 315), QStringLiteral("Combo1"));
    QPalette entryLook = m_portList->palette();
    entryLook.setColor(QPalette::Base, LightYellow);
    entryLook.setColor(QPalette::Button, LightYellow);
    entryLook.setColor(QPalette::Text, Qt::black);
    entryLook.setColor(QPalette::ButtonText, Qt::black);
    m_portList->setPalette(entryLook);
    m_portList->addItems(SerialLink::portListEntries());
    // `activated` also reports choosing the entry already shown: the port is
    // opened afresh then, as the operator expects after plugging a device in.
    connect(m_portList, &QComboBox::activated, &m_session.link, &SerialLink::selectPort);
    // Qt calls slots in the order of connection, so selectPort() has already run when portChosen
    // is reached.
    connect(m_portList, &QComboBox::activated, this, &SetupWindow::portChosen);

    addLabel(portFrame, QStringLiteral("Data:"), twipsRect(120, 720, 600, 255));
    m_lamp = place(new LampWidget(portFrame), twipsRect(780, 690, 255, 255), QStringLiteral("Led"));

    m_status = addLabel(portFrame, QString(), twipsRect(120, 930, 2235, 255), QStringLiteral("Label9"));
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette statusLook = m_status->palette();
    statusLook.setColor(QPalette::WindowText, White);
    m_status->setPalette(statusLook);
}

void SetupWindow::buildTextFrame()
{
    SetupFrame *textFrame =
        addFrame(m_client, QStringLiteral(" Text:"), 7860, 1320, 2475, 1935, QStringLiteral("Frame9"));
    // All four boxes are built once and stay; syncBoxes() shows or hides them as the layout
    // changes. Operators see the numbers 1 to 4, while object names and the chooser's index count
    // from 0.
    for (int j = 0; j < LayoutChooser::Boxes; ++j) {
        const int top = 360 + 360 * j;
        QLabel *number = addLabel(textFrame, QString::number(j + 1), twipsRect(150, top + 15, 285, 285),
                                  QStringLiteral("Label8_%1").arg(j));
        number->setFont(setupFont(9.75));
        m_boxNumbers[size_t(j)] = number;

        auto *box = place(new QLineEdit(textFrame), twipsRect(480, top, 1875, 315),
                          QStringLiteral("Text1_%1").arg(j));
        // Captions may be of any length; the edit box must not cut a long one.
        box->setMaxLength(std::numeric_limits<int>::max());
        connect(box, &QLineEdit::textChanged, this,
                [this, j](const QString &text) { m_session.layouts.captionEdited(j, text); });
        m_boxes[size_t(j)] = box;
    }
}

void SetupWindow::buildSetupFrame()
{
    SetupFrame *setupFrame =
        addFrame(m_client, QStringLiteral(" Setup: "), 7860, 3300, 2475, 795, QStringLiteral("Frame10"));
    QPushButton *save = addButton(setupFrame, QStringLiteral("Save"), twipsRect(120, 300, 1065, 375),
                                  QStringLiteral("Command8"));
    QPushButton *load = addButton(setupFrame, QStringLiteral("Load"), twipsRect(1290, 300, 1065, 375),
                                  QStringLiteral("Command7"));
    connect(save, &QPushButton::clicked, this, &SetupWindow::saveRequested);
    connect(load, &QPushButton::clicked, this, &SetupWindow::loadRequested);
}

void SetupWindow::buildFullscreenFrame()
{
    SetupFrame *fullscreenFrame =
        addFrame(m_client, QString(), 7860, 4080, 2475, 3495, QStringLiteral("Frame11"));
    const QString hints[] = {
        QStringLiteral("Ausstieg aus Voll- bildschirm mit [Esc]."),
        QStringLiteral(
            "Berücksichtigen Sie die Einstellungen für den Bildschirmschoner sowie Abschaltungen durch "
            "Energiesparoptionen."),
    };
    // Together the hints reach from 240 to 780 + 1095 = 1875. The notice line below starts at 240
    // with a height of 1635 and so covers the same area; change them together.
    const QRect hintRects[] = {twipsRect(120, 240, 2235, 495), twipsRect(120, 780, 2235, 1095)};
    for (int h = 0; h < 2; ++h) {
        m_fullscreenHints[h] = addLabel(fullscreenFrame, hints[h], hintRects[h]);
        m_fullscreenHints[h]->setWordWrap(true);
    }
    // A notice takes the hints' place while it shows, so no control moves.
    m_noticeLine =
        addLabel(fullscreenFrame, QString(), twipsRect(120, 240, 2235, 1635), QStringLiteral("noticeLine"));
    m_noticeLine->setWordWrap(true);
    m_noticeLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // White on dark red, seen from across the room on the window's grey.
    QPalette noticeColours = m_noticeLine->palette();
    noticeColours.setColor(QPalette::Window, QColor(160, 0, 0));
    noticeColours.setColor(QPalette::WindowText, White);
    m_noticeLine->setPalette(noticeColours);
    // A label does not fill its background by default, so the dark red would not show without
    // this.
    m_noticeLine->setAutoFillBackground(true);
    m_noticeLine->hide();

    m_fullscreenButton = addButton(fullscreenFrame, QStringLiteral("Fullscreen"),
                                   twipsRect(180, 1920, 2115, 1515), QStringLiteral("Command2"));
    m_fullscreenButton->setFont(setupFont(13.5));
    // The window is a plain QWidget and not a QDialog, so this mark alone does not bring the
    // button an Enter pressed elsewhere; keyPressEvent() does that.
    m_fullscreenButton->setDefault(true);
    connect(m_fullscreenButton, &QPushButton::clicked, this, [this] {
        // Port, layout and captions are read at the moment of the click, so the composer gets the
        // current choices.
        m_session.composer.fullscreenClicked(m_session.link.portIndex(), m_session.layouts.layoutIndex(),
                                             m_session.layouts.captionTexts());
    });
}

void SetupWindow::setVisible(bool visible)
{
    // Only the first showing places the window; hidden and shown again, it stays where the
    // operator moved it. For the same reason m_openingShift has an effect only if it is set before
    // that first showing.
    if (visible && !m_placed) {
        m_placed = true;
        // The design's position is the window's outer corner, frame included.
        // Qt places the frame there only when the move comes before the
        // window exists and after its layout has fixed the size.
        layout()->activate();
        move(QPoint(twipsToPixels(LeftTwips), twipsToPixels(TopTwips)) + m_openingShift);
    }
    QWidget::setVisible(visible);
}

void SetupWindow::showNotice(const QString &text)
{
    m_noticeLine->setText(text);
    // A long path wraps badly: the whole text is in the tool tip.
    m_noticeLine->setToolTip(text);
    // An empty text ends the notice and brings the hints back, so the two are never meant to show
    // together.
    m_noticeLine->setVisible(!text.isEmpty());
    for (QLabel *hint : m_fullscreenHints)
        hint->setVisible(text.isEmpty());
}

void SetupWindow::showPortIndex()
{
    // setCurrentIndex() does not emit activated, so displaying the link's port here does not open
    // it again.
    m_portList->setCurrentIndex(m_session.link.portIndex());
}

void SetupWindow::colourGroupRepainted(ColourGroup group)
{
    m_dirtyGroups.set(groupIndex(group));
    scheduleSync();
}

void SetupWindow::scheduleSync()
{
    // A sync already pending is enough: it reads the dirty marks when it runs and so picks up
    // those set in the meantime.
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

void SetupWindow::syncColours()
{
    for (const ColourGroup g : AllColourGroups) {
        if (!m_dirtyGroups.test(groupIndex(g)))
            continue;
        for (int c = 0; c < ColourModel::Channels; ++c) {
            QSlider *slider = m_sliders[groupIndex(g)][size_t(c)];
            // valueChanged fires for setValue() too, and unblocked it would send the model's own
            // value back to it as if the operator had moved the slider.
            const QSignalBlocker quiet(slider);
            slider->setValue(m_session.colours.value(g, c));
            m_valueLabels[groupIndex(g)][size_t(c)]->setText(m_session.colours.valueLabel(g, c));
        }
    }
    m_dirtyGroups.reset();

    if (m_previewsDirty) {
        // The returned set is not needed, because all previews are repainted anyway. The call
        // itself matters, as it makes the listener report the next change.
        m_session.previews.takeChanges();
        m_previewsDirty = false;
        for (LayoutPreview *preview : m_previews)
            preview->update();
    }
}

void SetupWindow::syncBoxes()
{
    const LayoutChooser &layouts = m_session.layouts;
    for (int j = 0; j < LayoutChooser::Boxes; ++j) {
        QLineEdit *box = m_boxes[size_t(j)];
        // Typing comes back here through the chooser with the text already in the box. Skipping
        // setText() then keeps the cursor and the undo history, both of which it would reset.
        if (box->text() != layouts.boxText(j)) {
            // The chooser has stored this text already; it must not come back as an edit.
            const QSignalBlocker quiet(box);
            box->setText(layouts.boxText(j));
        }
        box->setVisible(layouts.boxVisible(j));
        m_boxNumbers[size_t(j)]->setVisible(layouts.boxVisible(j));
    }
    // Brings the radio buttons in line when the layout was chosen by a click on a preview.
    m_options[size_t(layouts.layoutIndex())]->setChecked(true);
}

void SetupWindow::showEvent(QShowEvent *event)
{
    // The start-up's colours are in place before the first paint.
    if (m_syncTimer.isActive()) {
        // Stopped so that the same sync does not run a second time from the event loop.
        m_syncTimer.stop();
        syncColours();
    }
    QWidget::showEvent(event);
}

// Gets only keys that the focused child has left unhandled, so a focused push button still takes
// Enter for itself. Key_Return is the main key and Key_Enter the one on the keypad.
void SetupWindow::keyPressEvent(QKeyEvent *event)
{
    // "Fullscreen" is the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_fullscreenButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closing is accepted without a question, and the signal goes out while the window is still shown,
// since Qt hides it only after this handler returns.
void SetupWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT closing();
}

} // namespace oxel
