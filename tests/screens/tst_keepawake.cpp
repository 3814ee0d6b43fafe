// Keeping the screen awake: the blockers hold the screensaver off exactly
// while the display is shown and the operator wants it, and the setting
// goes through a real settings file.

#include "platform/core/qsettingsstore.h"
#include "platform/seams/screensaverblocker.h"
#include "screens/keepawake.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

namespace {

// Stands in for the platform's screensavers, which only a desktop session
// has: records what it was told.
class RecordingBlocker final : public ScreenSaverBlocker
{
public:
    // Adds a letter for a call, so order and repeats both show: blocking twice would read "BB".
    void block() override { calls += QLatin1Char('B'); }
    void unblock() override { calls += QLatin1Char('U'); }
    QString calls;
};

} // namespace

class TestKeepAwake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocksWhileShownAndWanted_data();
    void blocksWhileShownAndWanted();
    void releasedAtTheEnd();
    void settingIsKept_data();
    void settingIsKept();
};

// Each row starts from a new KeepAwake, which is on and not shown. The last column is the state
// after the final step, before the object is destroyed.
void TestKeepAwake::blocksWhileShownAndWanted_data()
{
    // Steps: S show, H hide, 0 turn off, 1 turn on. Calls: B block, U unblock.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<bool>("blocking");

    QTest::newRow("on by default: show, hide") << "SH"
                                               << "BU" << false;
    // The second S and the second H change nothing, so the blockers must not hear of them.
    QTest::newRow("shown twice, hidden twice: one of each") << "SSHH"
                                                            << "BU" << false;
    QTest::newRow("turned off while shown") << "S0"
                                            << "BU" << false;
    // S blocks, 0 releases although the display stays shown, and 1 blocks again at once: "BUB",
    // still blocking.
    QTest::newRow("turned on again while shown") << "S01"
                                                 << "BUB" << true;
    QTest::newRow("off: shown and hidden, nothing") << "0SH"
                                                    << "" << false;
    // Neither 0 nor 1 calls a blocker while the display is hidden; only S does, once both
    // conditions hold.
    QTest::newRow("off, then on while hidden, then shown") << "01S"
                                                           << "B" << true;
    // A release without an earlier block would show here as a lone U.
    QTest::newRow("hidden before ever shown") << "H"
                                              << "" << false;
}

void TestKeepAwake::blocksWhileShownAndWanted()
{
    QFETCH(QString, steps);
    QFETCH(QString, calls);
    QFETCH(bool, blocking);

    // Two blockers, since both must get the same calls. They are declared before keepAwake and so
    // outlive it: rows that end blocking, such as "S01", still release them when it is destroyed.
    RecordingBlocker first, second;
    KeepAwake keepAwake({&first, &second});
    QVERIFY(keepAwake.enabled());
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'S': keepAwake.setDisplayShown(true); break;
        case 'H': keepAwake.setDisplayShown(false); break;
        case '0': keepAwake.setEnabled(false); break;
        case '1': keepAwake.setEnabled(true); break;
        // QFAIL leaves the test function, so a mistyped row fails and is not skipped.
        default: QFAIL("unknown step");
        }
    }
    QCOMPARE(first.calls, calls);
    QCOMPARE(second.calls, calls);
    QCOMPARE(keepAwake.blocking(), blocking);
}

// Destroying a KeepAwake that still blocks must release the screensaver, or it would stay held off
// after the program's end.
void TestKeepAwake::releasedAtTheEnd()
{
    RecordingBlocker blocker;
    {
        KeepAwake keepAwake({&blocker});
        keepAwake.setDisplayShown(true);
    }
    QCOMPARE(blocker.calls, QStringLiteral("BU"));
    {
        // Never shown, so it has nothing to release: the calls stay "BU" and do not become "BUU".
        KeepAwake keepAwake({&blocker});
    }
    QCOMPARE(blocker.calls, QStringLiteral("BU"));
}

void TestKeepAwake::settingIsKept_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<bool>("enabled");

    QTest::newRow("nothing stored: on") << QString() << true;
    QTest::newRow("off") << "0" << false;
    QTest::newRow("on") << "1" << true;
    QTest::newRow("unreadable: on") << "vielleicht" << true;
}

void TestKeepAwake::settingIsKept()
{
    QFETCH(QString, stored);
    QFETCH(bool, enabled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    // Only the null QString of the first row leaves the file without a value, so that row tests
    // the default. The inner scope ends the QSettings, which writes the value out before it is
    // restored.
    if (!stored.isNull()) {
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(QStringLiteral("Screen/KeepAwake"), stored);
    }
    RecordingBlocker blocker;
    KeepAwake keepAwake({&blocker});
    {
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        keepAwake.restore(store);
    }
    QCOMPARE(keepAwake.enabled(), enabled);

    // Turned the other way, it comes back that way.
    keepAwake.setEnabled(!enabled);
    {
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        keepAwake.store(store);
        // Checks that the write succeeded, so a failure is seen here and not as a wrong value
        // below.
        QVERIFY(store.sync());
    }
    // A new object starts switched on, so only the file can turn it off. In the "off" row the file
    // held 0 before, so coming back on shows that store() replaced it.
    KeepAwake again({&blocker});
    QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
    again.restore(store);
    QCOMPARE(again.enabled(), !enabled);
}

QTEST_GUILESS_MAIN(TestKeepAwake)

#include "tst_keepawake.moc"
