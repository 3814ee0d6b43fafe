// The setup window driven like an operator drives it: clicks, key presses
// and typing on the real widgets (offscreen), with the real models behind.

#include "colourtables.h"
#include "setup/hourglassicon.h"
#include "setup/lampwidget.h"
#include "setup/layoutpreview.h"
#include "setup/setupframe.h"
#include "setup/setupwindow.h"
#include "setup/stylepresets.h"
#include "setup/swatchlabel.h"

#include "platform/core/qserialportadapter.h"
#include "platform/gui/qttextmeasurer.h"
#include "platform/gui/twips.h"
#include "platform/seams/messagebox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <span>
#include <type_traits>

using namespace oxel;

namespace {

// The one refusal box would block a test; this one only remembers.
class RecordingMessageBox : public MessageBox
{
public:
    // Returns at once without waiting for an answer, so the key press or click that led to the
    // message runs to its end and the test can look at the result straight away. The icon is not
    // kept.
    void showMessage(const QString &text, Icon) override { shown << text; }
    // Texts in the order they came. Nothing empties the list during a test, so the sizes that
    // tests compare are running totals: one refusal gives 1, the next gives 2.
    QStringList shown;
};

// A session with the real port binding and a shown window over it.
struct Fixture
{
    // By the time this body runs the window already stands over the session, because members are
    // built in the order they are declared. The captions are therefore filled in through the
    // model, behind a finished window.
    Fixture()
    {
        // Each slot's text names its own number, so a box that shows or edits the wrong slot gives
        // itself away in the failure message.
        for (int s = 0; s < CaptionSlots; ++s)
            session.layouts.setCaptionText(s, QStringLiteral("slot %1").arg(s));
        // Setting a caption in the model does not refresh the edit boxes; selecting a layout does.
        // Without this step after the loop, box 0 would not show "slot 0".
        session.layouts.selectLayout(0);
        // The tests ask isVisible() of boxes and labels, and a child widget is visible only while
        // its window is shown.
        window.show();
    }

    // A missing widget fails the test that asked for it; a stand-in keeps
    // the rest of that test from crashing, and the later tests run.
    template <typename W> W *child(const QString &name)
    {
        // Searches the whole widget tree for both name and type, so a widget with the right name
        // but another class counts as missing too.
        if (W *w = window.findChild<W *>(name))
            return w;
        // qFail records the failure but does not leave the test function, so a widget still has to
        // be returned. The reported place is this line, not the caller's, which is why the message
        // carries the name.
        QTest::qFail(qPrintable(QStringLiteral("no widget %1").arg(name)), __FILE__, __LINE__);
        if constexpr (std::is_same_v<W, LayoutPreview>)
            return new LayoutPreview(0, session.previews, &standIns);
        else if constexpr (std::is_same_v<W, SwatchLabel>)
            return new SwatchLabel(Rgb{}, &standIns);
        else
            return new W(&standIns);
    }
    QLineEdit *box(int j) { return child<QLineEdit>(QStringLiteral("Text1_%1").arg(j)); }
    LayoutPreview *preview(int k) { return child<LayoutPreview>(QStringLiteral("Picture1_%1").arg(k)); }
    void clickOption(int k)
    {
        // Without a position, mouseClick hits the middle of the widget.
        QTest::mouseClick(child<QRadioButton>(QStringLiteral("Option1_%1").arg(k)), Qt::LeftButton);
    }
    // A reference to the model's live texts, not a snapshot. A test that compares before and after
    // has to take a copy first.
    const CaptionTexts &captions() const { return session.layouts.captionTexts(); }

    // No device stands behind any number, and no settings store is read.
    QSerialPortAdapter port{[] { return QList<PortMapping>{}; }};
    QtTextMeasurer measurer;
    RecordingMessageBox messages;
    Session session{port, measurer, messages};
    SetupWindow window{session};
    QWidget standIns;
};

// Position and size are converted separately, so an expected width is the converted width and not
// the difference between two converted edges, which rounding could make differ.
QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each builds its own Fixture, the
// table-driven one even for every row, so no test depends on what another has clicked or typed.
class TestSetupWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIsFixedWithItsCaption();
    // Qt Test pairs this with the next slot by the _data ending of its name; renaming one without
    // the other would leave the test without its rows.
    void controlsStandWhereTheyBelong_data();
    void controlsStandWhereTheyBelong();
    void optionButtonsShowTheLayoutsBoxes();
    void typingEditsTheChosenLayoutsSlot();
    void clicksOnTheChosenPreviewChangeNothing();
    void placeholderClicks();
    void enterPressesFullscreenUnlessAButtonHasFocus();
    void fullscreenComposesTheChosenLayout();
    void portListLampAndStatus();
    void slidersAndColourButtons();
    void menuBarGoesAboveTheClientArea();
};

void TestSetupWindow::windowIsFixedWithItsCaption()
{
    Fixture f;
    QCOMPARE(f.window.windowTitle(),
             QStringLiteral("Velorin       Oxel3 - PC Monitor - Display Converter  V3.40"));
    // Equal minimum and maximum sizes are what keep the operator from resizing the window.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    QCOMPARE(f.window.width(), twipsToPixels(10500));
    const Qt::WindowFlags flags = f.window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The icon: 32 x 32, drawn in no more than sixteen colours.
    const QImage icon = hourglassImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    // Counts distinct colours. Fully transparent pixels are left out, since they are background
    // and not part of the drawing.
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(icon.pixel(x, y)) != 0)
                colours.insert(icon.pixel(x, y));
    QVERIFY(colours.size() > 2 && colours.size() <= 16);
    QVERIFY(!f.window.windowIcon().isNull());
    QCOMPARE(f.window.palette().color(QPalette::Window), QColor(128, 128, 128));
}

// One row for each control: object name, expected caption, expected place inside its parent. The
// rectangle has three forms: a full one checks position and size, one at the origin checks the
// size alone, and a default QRect() checks no geometry. Controls that carry no caption expect the
// empty string.
void TestSetupWindow::controlsStandWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("at");

    QTest::newRow("Frame1") << "Frame1"
                            << " Layout: " << twips(60, 60, 7755, 7515);
    QTest::newRow("Frame3") << "Frame3"
                            << " Digits Vordergrund: " << twips(360, 1740, 3555, 1815);
    QTest::newRow("Frame4") << "Frame4"
                            << " Digits Hintergrund:" << twips(4020, 1740, 3555, 1815);
    QTest::newRow("Frame5") << "Frame5"
                            << " Text Vordergrund: " << twips(360, 3660, 3555, 1815);
    QTest::newRow("Frame6") << "Frame6"
                            << " Text Hintergrund: " << twips(4020, 3660, 3555, 1815);
    QTest::newRow("Frame7") << "Frame7"
                            << " Screen: " << twips(4020, 5580, 3555, 1815);
    QTest::newRow("Frame8") << "Frame8"
                            << " Stile: " << twips(360, 5580, 3555, 1815);
    QTest::newRow("Frame2") << "Frame2"
                            << " Schnittstelle: " << twips(7860, 60, 2475, 1215);
    QTest::newRow("Frame9") << "Frame9"
                            << " Text:" << twips(7860, 1320, 2475, 1935);
    QTest::newRow("Frame10") << "Frame10"
                             << " Setup: " << twips(7860, 3300, 2475, 795);
    QTest::newRow("Frame11") << "Frame11"
                             << "" << twips(7860, 4080, 2475, 3495);
    // The last of a row with a step of 1260 twips: 180 + 1260 * 5 = 6480 from the left.
    QTest::newRow("Picture1_5") << "Picture1_5"
                                << "" << twips(180 + 1260 * 5, 360, 1125, 885);
    QTest::newRow("Option1_2") << "Option1_2"
                               << "Auswahl" << twips(180 + 1260 * 2, 1320, 1095, 255);
    QTest::newRow("Sli3_1") << "Sli3_1"
                            << "" << twips(600, 660, 1515, 375);
    QTest::newRow("Label6_2") << "Label6_2"
                              << "" << twips(1440, 1440, 615, 255);
    QTest::newRow("SLab5_11") << "SLab5_11"
                              << "" << twips(2760, 240 + 240 * 5, 555, 255);
    QTest::newRow("SLab2_6") << "SLab2_6"
                             << "" << twips(2220, 720 + 240 * 3, 555, 255);
    // Four buttons share these numbers. That is no overlap by itself, since geometry() is relative
    // to the parent widget.
    QTest::newRow("Command1") << "Command1"
                              << "wie text" << twips(2220, 300, 1095, 315);
    QTest::newRow("Command3") << "Command3"
                              << "wie screen" << twips(2220, 300, 1095, 315);
    QTest::newRow("Command4") << "Command4"
                              << "wie digit" << twips(2220, 300, 1095, 315);
    QTest::newRow("Command5") << "Command5"
                              << "wie digit" << twips(2220, 300, 1095, 315);
    QTest::newRow("Text1_3") << "Text1_3"
                             << "" << twips(480, 1440, 1875, 315);
    // The visible number counts from one while the object name counts from zero, so label 3 reads
    // "4".
    QTest::newRow("Label8_3") << "Label8_3"
                              << "4" << QRect();
    QTest::newRow("Command8") << "Command8"
                              << "Save" << QRect();
    QTest::newRow("Command7") << "Command7"
                              << "Load" << QRect();
    QTest::newRow("Command2") << "Command2"
                              << "Fullscreen" << QRect(QPoint(), twips(0, 0, 2115, 1515).size());
}

void TestSetupWindow::controlsStandWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, at);

    Fixture f;
    auto *w = f.child<QWidget>(name);
    // An invalid rectangle skips the geometry check. A null top left means "size only", so a row
    // whose position is to be checked cannot expect its control at the origin.
    if (at.isValid())
        QCOMPARE(at.topLeft().isNull() ? QRect(QPoint(), w->size()) : w->geometry(), at);
    // Stays empty for a widget that is none of the three kinds below, such as a slider or a
    // preview, which is what the rows with an empty caption expect.
    QString shown;
    if (auto *frame = qobject_cast<SetupFrame *>(w))
        shown = frame->caption();
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        shown = button->text();
    else if (auto *label = qobject_cast<QLabel *>(w))
        shown = label->text();
    QCOMPARE(shown, caption);
}

void TestSetupWindow::optionButtonsShowTheLayoutsBoxes()
{
    Fixture f;
    // Layout 4 owns four slots from 9 on, so box 0 shows slot 9 and box 3 shows slot 12.
    f.clickOption(4);
    QCOMPARE(f.session.layouts.layoutIndex(), 4);
    for (int j = 0; j < 4; ++j) {
        QVERIFY(f.box(j)->isVisible());
        QCOMPARE(f.box(j)->text(), QStringLiteral("slot %1").arg(9 + j));
    }

    f.clickOption(0);
    QVERIFY(f.child<QRadioButton>(QStringLiteral("Option1_0"))->isChecked());
    QVERIFY(!f.child<QRadioButton>(QStringLiteral("Option1_4"))->isChecked());
    QVERIFY(f.box(0)->isVisible());
    QCOMPARE(f.box(0)->text(), QStringLiteral("slot 0"));
    // Layout 0 has a single caption. The other boxes are hidden but not rewritten: box 1 still
    // holds "slot 10" from layout 4.
    for (int j = 1; j < 4; ++j) {
        QVERIFY(!f.box(j)->isVisible());
        QVERIFY(!f.child<QLabel>(QStringLiteral("Label8_%1").arg(j))->isVisible());
        QCOMPARE(f.box(j)->text(), QStringLiteral("slot %1").arg(9 + j));
    }
}

void TestSetupWindow::typingEditsTheChosenLayoutsSlot()
{
    Fixture f;
    f.clickOption(1);
    // A copy, because captions() refers to the model that the typing is about to change.
    const CaptionTexts before = f.captions();
    QTest::keyClicks(f.box(1), QStringLiteral("!"));
    // Layout 1 owns slots 1 and 2, so box 1 edits slot 2. Going through all the slots also shows
    // that the key press touched no other one.
    for (int s = 0; s < CaptionSlots; ++s)
        QCOMPARE(f.captions()[size_t(s)], s == 2 ? QStringLiteral("slot 2!") : before[size_t(s)]);

    // Emptying a box stores the empty caption, keystroke by keystroke.
    f.box(0)->selectAll();
    QTest::keyClick(f.box(0), Qt::Key_Backspace);
    QCOMPARE(f.captions()[1], QString());

    // Under layout 2 the same box edits slot 4, and shows what layout 2 holds.
    f.clickOption(2);
    // Box 1 now stands for slot 4, as layout 2 starts at slot 3. The edits made under layout 1
    // must stay in slot 2 and not follow the box.
    QCOMPARE(f.box(1)->text(), QStringLiteral("slot 4"));
    QTest::keyClicks(f.box(1), QStringLiteral("?"));
    QCOMPARE(f.captions()[4], QStringLiteral("slot 4?"));
    QCOMPARE(f.captions()[2], QStringLiteral("slot 2!"));

    // A caption longer than an edit box's usual limit is kept whole.
    const QString longCaption(40000, u'x');
    // QLineEdit cuts its text at 32767 characters unless given a higher limit. The text is 40000
    // long, so a box left at the default would show a shortened caption and write it back at the
    // next key press.
    f.session.layouts.setCaptionText(0, longCaption);
    f.clickOption(0);
    QCOMPARE(f.box(0)->text(), longCaption);
    // Puts the cursor at the end without selecting anything, so Backspace takes exactly one
    // character and 39999 must reach the model.
    f.box(0)->end(false);
    QTest::keyClick(f.box(0), Qt::Key_Backspace);
    QCOMPARE(f.captions()[0], longCaption.chopped(1));
}

void TestSetupWindow::clicksOnTheChosenPreviewChangeNothing()
{
    Fixture f;
    f.clickOption(2);
    // A slot changed behind the boxes' back shows only if a selection runs.
    f.session.layouts.setCaptionText(3, QStringLiteral("changed"));

    // Three ways to choose a layout that is already chosen: the preview's bare area, one of its
    // digit placeholders and its option button. If one of them ran the selection again, box 0
    // would be reloaded from slot 3 and read "changed".
    QTest::mouseClick(f.preview(2), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(f.preview(2), Qt::LeftButton, {}, f.preview(2)->digitPlaceholderRect(6).center());
    f.clickOption(2);
    QCOMPARE(f.box(0)->text(), QStringLiteral("slot 3"));
    // The other direction: the box still shows the old text but must not have written it back over
    // the model.
    QCOMPARE(f.captions()[3], QStringLiteral("changed"));
}

void TestSetupWindow::placeholderClicks()
{
    Fixture f;
    // A caption placeholder swallows its click; the box around it would choose.
    const QRect caption = f.preview(4)->captionPlaceholderRect(11);
    // An empty rectangle would send the click somewhere else, and the layout staying at 0 would
    // then prove nothing.
    QVERIFY(!caption.isEmpty());
    QTest::mouseClick(f.preview(4), Qt::LeftButton, {}, caption.center());
    QCOMPARE(f.session.layouts.layoutIndex(), 0);

    // Each preview's digit placeholders choose that preview's layout.
    for (const LayoutPreview::Placeholder &p : LayoutPreview::placeholders())
        if (p.digit)
            QCOMPARE(LayoutChooser::previewOfDigitPlaceholder(p.index), p.preview);

    const QRect digit = f.preview(4)->digitPlaceholderRect(8);
    QVERIFY(!digit.isEmpty());
    QTest::mouseClick(f.preview(4), Qt::LeftButton, {}, digit.center());
    QCOMPARE(f.session.layouts.layoutIndex(), 4);
    // The option button was not clicked itself; it has to follow a choice made through the
    // preview.
    QVERIFY(f.child<QRadioButton>(QStringLiteral("Option1_4"))->isChecked());
    QVERIFY(f.box(3)->isVisible());
    QCOMPARE(f.box(3)->text(), QStringLiteral("slot 12"));

    // The bare box of another preview chooses its layout as well.
    QTest::mouseClick(f.preview(5), Qt::LeftButton, {}, QPoint(2, f.preview(5)->height() - 3));
    QCOMPARE(f.session.layouts.layoutIndex(), 5);
}

void TestSetupWindow::enterPressesFullscreenUnlessAButtonHasFocus()
{
    Fixture f;
    const QString refusal = QStringLiteral("Sie haben keinen Com-Anschluß gewählt!");

    // In a caption box, Enter reaches "Fullscreen", which refuses without a port.
    QTest::keyClick(f.box(0), Qt::Key_Return);
    QCOMPARE(f.messages.shown, QStringList{refusal});
    // Key_Enter is the key on the number pad, Key_Return the one on the main keyboard. Both must
    // work, and from a slider as well as from a caption box.
    QTest::keyClick(f.child<QSlider>(QStringLiteral("Sli2_0")), Qt::Key_Enter);
    QCOMPARE(f.messages.shown.size(), 2);

    // A focused button takes Enter for itself.
    QSignalSpy saves(&f.window, &SetupWindow::saveRequested);
    auto *save = f.child<QPushButton>(QStringLiteral("Command8"));
    // keyClick delivers the key to the given widget whether or not it has the focus, so the focus
    // is set by hand to match what an operator would have.
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    QCOMPARE(saves.count(), 1);
    // Still 2: the key pressed Save and did not go on to Fullscreen as well.
    QCOMPARE(f.messages.shown.size(), 2);

    QSignalSpy loads(&f.window, &SetupWindow::loadRequested);
    QTest::mouseClick(f.child<QPushButton>(QStringLiteral("Command7")), Qt::LeftButton);
    QCOMPARE(loads.count(), 1);

    // The spy has to be connected before close(), which handles the close event before it returns;
    // the count can then be read at once.
    QSignalSpy closing(&f.window, &SetupWindow::closing);
    f.window.close();
    QCOMPARE(closing.count(), 1);
}

void TestSetupWindow::fullscreenComposesTheChosenLayout()
{
    Fixture f;
    f.clickOption(1);
    // Added to the end of "slot 2", which gives "slot 2 2". The board must later show this edited
    // text and not the one the fixture stored.
    QTest::keyClicks(f.box(1), QStringLiteral(" 2"));
    auto *combo = f.child<QComboBox>(QStringLiteral("Combo1"));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down); // port 1: chosen, though no device answers

    QTest::mouseClick(f.child<QPushButton>(QStringLiteral("Command2")), Qt::LeftButton);
    // A port number other than 0 is enough to get past the refusal; the port does not have to
    // open.
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(f.session.board[windowId()].visible);
    QCOMPARE(f.session.board[captionId(0)].caption, QStringLiteral("slot 1"));
    QCOMPARE(f.session.board[captionId(1)].caption, QStringLiteral("slot 2 2"));
}

void TestSetupWindow::portListLampAndStatus()
{
    Fixture f;
    auto *combo = f.child<QComboBox>(QStringLiteral("Combo1"));
    // "off" plus the numbers 1 to 16, so an entry's index is also its port number and index 0
    // means no port.
    QCOMPARE(combo->count(), 17);
    QCOMPARE(combo->itemText(0), QStringLiteral("off"));
    QCOMPARE(combo->itemText(16), QStringLiteral("16"));
    QCOMPARE(combo->currentIndex(), 0);

    // A number with no device behind it: the link tries, and the window shows its status.
    combo->setFocus();
    // End jumps straight from "off" to the last entry, so the link is asked for port 16 without
    // passing through the ports between.
    QTest::keyClick(combo, Qt::Key_End);
    QCOMPARE(f.session.link.portIndex(), 16);
    auto *status = f.child<QLabel>(QStringLiteral("Label9"));
    QCOMPARE(status->text(), QStringLiteral("Comport error"));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    QTest::keyClick(combo, Qt::Key_Home);
    QCOMPARE(f.session.link.portIndex(), 0);
    // Going back to "off" also clears the error text, so no status of the former port is left
    // standing.
    QCOMPARE(status->text(), QString());

    auto *led = f.child<LampWidget>(QStringLiteral("Led"));
    f.session.lamp.light(Lamp::Green);
    QCOMPARE(led->colour(), Lamp::Green);
}

void TestSetupWindow::slidersAndColourButtons()
{
    Fixture f;
    // The operator moves a slider: the model takes the value at once.
    auto *red3 = f.child<QSlider>(QStringLiteral("Sli3_0"));
    red3->setFocus();
    // One step to the right from 0 makes the value 1, in channel 0 (red) of the text foreground.
    QTest::keyClick(red3, Qt::Key_Right);
    QCOMPARE(f.session.colours.value(ColourGroup::TextFore, 0), 1);
    // The model is compared at once, but the label follows later through the event loop, so this
    // check retries until it matches or times out. Labels are numbered one above their sliders:
    // Sli3 goes with Label4.
    QTRY_COMPARE(f.child<QLabel>(QStringLiteral("Label4_0"))->text(), QStringLiteral("R:1"));

    // "wie screen" gives group 2 the screen colour; the sliders follow the walk.
    f.session.colours.setColour(ColourGroup::Screen, Rgb{10, 20, 30});
    QTest::mouseClick(f.child<QPushButton>(QStringLiteral("Command3")), Qt::LeftButton);
    QCOMPARE(f.session.colours.colour(ColourGroup::DigitsBack), (Rgb{10, 20, 30}));
    // The model already holds the target colour while the sliders are still on their way, hence
    // the wait. The label check after it does not wait and relies on this one having passed.
    QTRY_COMPARE(f.child<QSlider>(QStringLiteral("Sli2_2"))->value(), 30);
    QCOMPARE(f.child<QLabel>(QStringLiteral("Label3_1"))->text(), QStringLiteral("G:20"));

    // Each style button carries its preset's caption and applies it.
    for (int i = 0; i < StylePresetCount; ++i)
        QCOMPARE(f.child<QPushButton>(QStringLiteral("Command6_%1").arg(i))->text(),
                 QString::fromLatin1(test::StylePresetTable[i].caption));
    QTest::mouseClick(f.child<QPushButton>(QStringLiteral("Command6_1")), Qt::LeftButton); // "Snow"
    QCOMPARE(f.session.colours.colour(ColourGroup::DigitsBack), (Rgb{255, 255, 255}));
    QTRY_COMPARE(f.child<QSlider>(QStringLiteral("Sli1_0"))->value(), 0);

    // Each swatch shows its row's colour; a swatch walks its group.
    const std::span<const test::SwatchRow> swatchTables[] = {
        test::ForegroundSwatches, test::BackgroundSwatches, test::ForegroundSwatches,
        test::BackgroundSwatches, test::ScreenSwatches,
    };
    // Groups count from 1 and the array from 0. Group 3, for example, is checked against entry 2,
    // the foreground swatches, which it shares with group 1.
    for (int n = 1; n <= 5; ++n) {
        const auto rows = swatchTables[n - 1];
        for (size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(f.child<SwatchLabel>(QStringLiteral("SLab%1_%2").arg(n).arg(i))->colour(),
                     rows[i].colour);
        // One index past the table must find nothing, so a surplus swatch is noticed too. This
        // asks findChild directly because child() would fail the test for a missing widget.
        QVERIFY(!f.window.findChild<QWidget *>(QStringLiteral("SLab%1_%2").arg(n).arg(rows.size())));
    }
    QTest::mouseClick(f.child<QWidget>(QStringLiteral("SLab1_4")), Qt::LeftButton);
    QCOMPARE(f.session.colours.colour(ColourGroup::DigitsFore), (Rgb{171, 255, 0}));
    QTRY_COMPARE(f.child<QLabel>(QStringLiteral("Label2_0"))->text(), QStringLiteral("R:171"));
}

// Without a menu the window is exactly its client area; a menu puts the
// bar above it and every control keeps its place within the client area.
void TestSetupWindow::menuBarGoesAboveTheClientArea()
{
    Fixture f;
    QWidget *client = f.window.clientArea();
    QVERIFY(!f.window.menuBar()->isVisible());
    QCOMPARE(f.window.size(), QSize(twipsToPixels(10500), twipsToPixels(7635)));
    QCOMPARE(client->pos(), QPoint(0, 0));
    // Taken before any menu exists, to be compared at the end with the place the frame has once
    // the bar is there.
    const QRect layoutFrame = f.child<QWidget>(QStringLiteral("Frame1"))->geometry();

    QMenu *display = f.window.menu(QStringLiteral("Anzeige"));
    QMenu *network = f.window.menu(QStringLiteral("Netzwerk"));
    // Asking again for the same title returns the menu made before and adds none, which is why the
    // bar has two entries after three calls.
    QCOMPARE(f.window.menu(QStringLiteral("Anzeige")), display);
    QVERIFY(network != display);
    QCOMPARE(f.window.menuBar()->actions().size(), 2);
    QCOMPARE(f.window.menuBar()->actions().first()->menu(), display);
    // Showing the bar and moving the client area take effect through the event loop, so these
    // checks wait.
    QTRY_VERIFY(f.window.menuBar()->isVisible());
    QTRY_COMPARE(client->pos().y(), f.window.menuBar()->height());
    QCOMPARE(client->size(), QSize(twipsToPixels(10500), twipsToPixels(7635)));
    QCOMPARE(f.window.width(), twipsToPixels(10500));
    // The window grows by exactly the height of the bar, so the client area loses nothing to it.
    QTRY_COMPARE(f.window.height(), twipsToPixels(7635) + f.window.menuBar()->height());
    QCOMPARE(f.child<QWidget>(QStringLiteral("Frame1"))->geometry(), layoutFrame);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file here, not in a header.
QTEST_MAIN(TestSetupWindow)
#include "tst_setupwindow.moc"
