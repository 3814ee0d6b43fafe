#pragma once

// The setup window `SetupWindow`, the program's main window: port list, layout
// chooser, caption boxes, the five colour groups, style presets, Save, Load
// and "Fullscreen". It shows the session's models and forwards the
// operator's events to them; it holds no state of its own.

#include "setup/session.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <bitset>

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace oxel {

class LampWidget;
class LayoutPreview;
class PortList;
class SetupFrame;

class SetupWindow : public QWidget
{
    Q_OBJECT

public:
    // The window's client area, in twips.
    static constexpr int WidthTwips = 10500;
    static constexpr int HeightTwips = 7635;
    // Where the window opens on the screen, when the window system lets it.
    static constexpr int LeftTwips = 1260;
    static constexpr int TopTwips = 2220;
    static const QString Caption;

    explicit SetupWindow(Session &session, QWidget *parent = nullptr);
    ~SetupWindow() override;

    // The first show opens the window at LeftTwips, TopTwips, moved by
    // `shift` (a second profile's window must not hide the first's).
    void setVisible(bool visible) override;
    void setOpeningShift(QPoint shift) { m_openingShift = shift; }

    // Shows the link's portIndex in the port list, after code has chosen a
    // port (the start-up restore does).
    void showPortIndex();

    // The menu bar above the client area; hidden while it holds no menu.
    QMenuBar *menuBar() const { return m_menuBar; }
    // The area that holds every control at its design position.
    QWidget *clientArea() const { return m_client; }
    // The top-level menu of that title ("&" marks aside), added at the end of the bar when
    // there is none yet. Each feature adds its own entries.
    QMenu *menu(const QString &title);

    // A problem the operator must see without a box that waits (the setup
    // cannot be stored, an unattended start's), in the place of the hints
    // above "Fullscreen"; empty text hides it.
    void showNotice(const QString &text);

Q_SIGNALS:
    void saveRequested();
    void loadRequested();
    // The operator chose an entry of the port list.
    void portChosen();
    // The operator closed the window; the program ends after this.
    void closing();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    SetupFrame *addFrame(QWidget *parent, const QString &caption, int left, int top, int width, int height,
                         const QString &name);
    void buildLayoutFrame();
    void buildColourFrame(QWidget *parent, int index);
    void buildStyleFrame(QWidget *parent);
    void buildPortFrame();
    void buildTextFrame();
    void buildSetupFrame();
    void buildFullscreenFrame();

    void colourGroupRepainted(ColourGroup group);
    void scheduleSync();
    void syncColours();
    void syncBoxes();

    Session &m_session;
    QWidget *m_client = nullptr;
    QMenuBar *m_menuBar = nullptr;

    std::array<std::array<QSlider *, ColourModel::Channels>, ColourModel::Groups> m_sliders{};
    std::array<std::array<QLabel *, ColourModel::Channels>, ColourModel::Groups> m_valueLabels{};
    std::array<QRadioButton *, LayoutChooser::Layouts> m_options{};
    std::array<LayoutPreview *, LayoutChooser::Layouts> m_previews{};
    std::array<QLineEdit *, LayoutChooser::Boxes> m_boxes{};
    std::array<QLabel *, LayoutChooser::Boxes> m_boxNumbers{};
    PortList *m_portList = nullptr;
    LampWidget *m_lamp = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_fullscreenButton = nullptr;
    std::array<QLabel *, 2> m_fullscreenHints{};
    QLabel *m_noticeLine = nullptr;

    // A colour walk repaints thousands of times within one handler: the
    // widgets follow once, after it.
    QTimer m_syncTimer;
    std::bitset<ColourModel::Groups> m_dirtyGroups;
    bool m_previewsDirty = false;
    bool m_placed = false;
    QPoint m_openingShift;
};

} // namespace oxel
