// Which screen the display goes to, from the stored choice and the screens
// there are now; and the choice kept in a real settings file.

#include "platform/core/qsettingsstore.h"
#include "screens/screenchoice.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

namespace {

// Checks which list index pick() returns for a stored choice and the screens present, and takes
// that choice through its text form and through an INI file. The screens here are shared by the
// tests: Projector is the usual choice, and its two variants each keep one half of it, the name or
// the geometry, so a row shows which half matched. In the file test each step builds on what the
// step before left in the file, so the order of its blocks matters.
const ScreenInfo Laptop{QStringLiteral("eDP-1"), QRect(0, 0, 1366, 768), true};
const ScreenInfo Projector{QStringLiteral("HDMI-1"), QRect(1366, 0, 1920, 1080), false};
// Shares the name and the top left corner with Projector but not the size, so only the name can
// match.
const ScreenInfo ProjectorLowRes{QStringLiteral("HDMI-1"), QRect(1366, 0, 1024, 768), false};
// The reverse case: Projector's exact rectangle under another name.
const ScreenInfo ProjectorOtherPort{QStringLiteral("DP-2"), QRect(1366, 0, 1920, 1080), false};
const ScreenInfo Monitor{QStringLiteral("DP-1"), QRect(-1280, 0, 1280, 1024), false};

} // namespace

class TestScreenChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picksTheScreen_data();
    void picksTheScreen();
    void geometryText_data();
    void geometryText();
    void choiceIsKeptInItsOwnSection();
    void entryTextNamesResolutionPositionAndPrimary();
};

void TestScreenChoice::picksTheScreen_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<ScreenInfo>("choice");
    QTest::addColumn<QList<ScreenInfo>>("screens");
    // An index into the row's own list, or -1 when there is nothing to pick.
    QTest::addColumn<int>("expected");

    const ScreenInfo none;
    // The primary stands second, so simply taking the first screen would give 0 and fail.
    QTest::newRow("factory: the primary, wherever it is listed")
        << false << none << QList<ScreenInfo>{Projector, Laptop} << 1;
    QTest::newRow("factory, no primary known: the first")
        << false << none << QList<ScreenInfo>{Projector, Monitor} << 0;
    QTest::newRow("chosen and there") << true << Projector << QList<ScreenInfo>{Laptop, Projector} << 1;
    // Neither screen shares a name or a rectangle with Projector, so the choice falls back to the
    // primary at 1, not to the first entry.
    QTest::newRow("chosen and gone: the primary")
        << true << Projector << QList<ScreenInfo>{Monitor, Laptop} << 1;
    QTest::newRow("chosen, back at another resolution")
        << true << Projector << QList<ScreenInfo>{Laptop, ProjectorLowRes} << 1;
    QTest::newRow("chosen, back on another connector at its place")
        << true << Projector << QList<ScreenInfo>{Laptop, Monitor, ProjectorOtherPort} << 2;
    // The name already matches at 1; the search must go on to the full match at 2.
    QTest::newRow("name and geometry both beat the name alone")
        << true << Projector << QList<ScreenInfo>{Laptop, ProjectorLowRes, Projector} << 2;
    QTest::newRow("the name beats the geometry")
        << true << Projector << QList<ScreenInfo>{ProjectorOtherPort, ProjectorLowRes} << 1;
    // The primary flags are swapped against the stored choice: the flag takes no part in the
    // match, and Laptop is still found at 1.
    QTest::newRow("the primary chosen by name stays chosen when another becomes primary")
        << true << Laptop
        << QList<ScreenInfo>{ScreenInfo{Projector.name, Projector.geometry, true},
                             ScreenInfo{Laptop.name, Laptop.geometry, false}}
        << 1;
    QTest::newRow("no screens at all") << true << Projector << QList<ScreenInfo>{} << -1;
}

void TestScreenChoice::picksTheScreen()
{
    QFETCH(bool, chosen);
    QFETCH(ScreenInfo, choice);
    QFETCH(QList<ScreenInfo>, screens);
    QFETCH(int, expected);

    ScreenChoice screenChoice;
    if (chosen)
        screenChoice.choose(choice);
    QCOMPARE(screenChoice.hasChoice(), chosen);
    QCOMPARE(screenChoice.pick(screens), expected);
}

void TestScreenChoice::geometryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("as written") << "1366,0,1920,1080" << QRect(1366, 0, 1920, 1080);
    QTest::newRow("left of the primary") << "-1280,-200,1280,1024" << QRect(-1280, -200, 1280, 1024);
    QTest::newRow("blanks around the commas") << " 10 , 20, 30 ,40 " << QRect(10, 20, 30, 40);
    QTest::newRow("empty") << "" << QRect();
    QTest::newRow("three numbers") << "1,2,3" << QRect();
    // The position is dropped along with the bad size: QRect(1, 2, 0, 0) would not equal the null
    // QRect().
    QTest::newRow("no size") << "1,2,0,0" << QRect();
    QTest::newRow("negative size") << "1,2,-5,10" << QRect();
    QTest::newRow("not numbers") << "a,b,c,d" << QRect();
    // 99999999999 does not fit a 32-bit int; the whole text is refused rather than wrapped or
    // clamped.
    QTest::newRow("absurdly large") << "1,2,99999999999,10" << QRect();
}

void TestScreenChoice::geometryText()
{
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QCOMPARE(ScreenChoice::parseGeometry(text), geometry);
    // Refused texts give a null rectangle, which has no text form to check. The others are
    // compared as rectangles, since the row with blanks would not be written back the same.
    if (geometry.isValid())
        QCOMPARE(ScreenChoice::parseGeometry(ScreenChoice::formatGeometry(geometry)), geometry);
}

// The choice goes through a real settings file and comes back; the factory
// choice is stored as "nothing chosen", and the "Settings" section stays
// untouched.
void TestScreenChoice::choiceIsKeptInItsOwnSection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        ScreenChoice choice;
        choice.choose(Monitor);
        choice.store(store);
        QVERIFY(store.sync());
    }
    {
        QSettings raw(file, QSettings::IniFormat);
        // Exactly one group may exist: an entry written to another section would show up here.
        QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("Screen")});
        QCOMPARE(raw.value(QStringLiteral("Screen/Name")).toString(), QStringLiteral("DP-1"));
    }
    {
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        ScreenChoice choice;
        choice.restore(store);
        QVERIFY(choice.hasChoice());
        QCOMPARE(choice.name(), Monitor.name);
        QCOMPARE(choice.geometry(), Monitor.geometry);
        QCOMPARE(choice.pick({Laptop, Projector, Monitor}), 2);

        // Nothing was chosen here, so storing it has to displace the Monitor entry written above.
        ScreenChoice factory;
        factory.store(store);
        QVERIFY(store.sync());
    }
    QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
    ScreenChoice choice;
    // A choice made beforehand shows that restore() clears it; otherwise Projector at 0 would be
    // picked instead of the primary at 1.
    choice.choose(Projector);
    choice.restore(store);
    QVERIFY(!choice.hasChoice());
    QCOMPARE(choice.pick({Projector, Laptop}), 1);
}

void TestScreenChoice::entryTextNamesResolutionPositionAndPrimary()
{
    QCOMPARE(ScreenChoice::entryText(Laptop), QStringLiteral("eDP-1: 1366 × 768 bei 0, 0 (Hauptbildschirm)"));
    QCOMPARE(ScreenChoice::entryText(Monitor), QStringLiteral("DP-1: 1280 × 1024 bei -1280, 0"));
}

QTEST_GUILESS_MAIN(TestScreenChoice)

#include "tst_screenchoice.moc"
