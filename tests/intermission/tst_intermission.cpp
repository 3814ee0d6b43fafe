// What the audience sees between races, without a window: the names and
// keys, the message's limits, the switch by silence and back, the choices
// in a real settings file, and the slides of a real folder.

#include "board/displaykeys.h"
#include "intermission/intermission.h"
#include "intermission/slidefolder.h"
#include "platform/core/qsettingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;
using namespace std::chrono_literals;

// Drives the switching logic, the message helpers, the key mapping and the slide listing directly,
// with a Board but no window. Where silence matters, the clock is a lambda over a local variable,
// so minutes pass without waiting. Stored choices go through real settings files in temporary
// folders, and slides are listed from real folders. Each test builds its own objects and leaves
// nothing behind that another one needs.
Q_DECLARE_METATYPE(oxel::Shown)

class TestIntermission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesAndKeys();
    void messageLimits_data();
    void messageLimits();
    void silenceSwitchesAndBack_data();
    void silenceSwitchesAndBack();
    void choicesAreKept();
    void storedValuesAreHeldToTheirRanges();
    void slidesOfAFolder();
    void folderChangesAreSeen();
};

void TestIntermission::namesAndKeys()
{
    // The way to the name and back must return the same value, so two screens sharing one name
    // would fail here.
    for (const Shown shown : AllShown) {
        QCOMPARE(shownNamed(shownName(shown)), shown);
        QCOMPARE(shownNamed(shownName(shown).toUpper()), shown);
    }
    QCOMPARE(shownNamed(u"slides"), std::nullopt);
    QCOMPARE(shownNamed(u""), std::nullopt);

    // Every printable character: a key switches or hides, never both, and
    // the keys that hide stay as they are.
    int switching = 0;
    // The loop covers 32 to 126, each as a text of one character, the form in which shownForKey
    // and hidesDisplay take a key.
    for (char16_t c = 32; c < 127; ++c) {
        const QString text(QChar{c});
        const std::optional<Shown> shown = shownForKey(Qt::NoModifier, text);
        if (shown) {
            ++switching;
            QVERIFY2(!hidesDisplay(0, Qt::NoModifier, text), qPrintable(text));
        }
        // With Ctrl or Alt held, no character switches, not even one that does so alone.
        QCOMPARE(shownForKey(Qt::ControlModifier, text), std::nullopt);
        QCOMPARE(shownForKey(Qt::AltModifier, text), std::nullopt);
    }
    // The exact count guards against extra keys: if a capital switched as well as its small
    // letter, it would rise above five.
    QCOMPARE(switching, 5);
    QCOMPARE(shownForKey(Qt::NoModifier, u"b"), Shown::Board);
    QCOMPARE(shownForKey(Qt::NoModifier, u"u"), Shown::Clock);
    QCOMPARE(shownForKey(Qt::ShiftModifier, u"B"), std::nullopt);
    QVERIFY(hidesDisplay(0, Qt::NoModifier, u"q"));
    QVERIFY(hidesDisplay(0, Qt::NoModifier, u"c"));
}

void TestIntermission::messageLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("held");

    // Exactly at the limit, so one more character is the shortest text that is too long.
    const QString longest(MaxMessageLength, QLatin1Char('x'));
    QTest::newRow("one line") << "Siegerehrung 14:30" << true << "Siegerehrung 14:30"
                              << "Siegerehrung 14:30";
    // Each line is trimmed and the final line end dropped, but the empty line in the middle stays
    // and counts: Pause, nothing, bis 15 Uhr make three.
    QTest::newRow("three lines, Windows line ends, spaces") << "  Pause \r\n\r\nbis 15 Uhr\r\n"
                                                            << true << "Pause\n\nbis 15 Uhr"
                                                            << "Pause\n\nbis 15 Uhr";
    // Seven lines as typed, three once the empty ones at both ends are gone. The limit therefore
    // applies to the tidied text, not to the raw one.
    QTest::newRow("empty lines around do not count") << "\n\nA\nB\nC\n\n"
                                                     << true << "A\nB\nC"
                                                     << "A\nB\nC";
    // Tidying alone keeps the fourth line; only the held text is cut to three.
    QTest::newRow("four lines") << "A\nB\nC\nD" << false << "A\nB\nC\nD"
                                << "A\nB\nC";
    QTest::newRow("200 characters") << longest << true << longest << longest;
    // The extra character is a y among x's, so the comparison shows that the cut falls at the end.
    QTest::newRow("201 characters") << longest + QLatin1Char('y') << false << longest + QLatin1Char('y')
                                    << longest;
    QTest::newRow("empty") << "" << true << ""
                           << "";
}

// Puts one text through three functions that must agree on the limits: messageProblem gives a
// reason or nothing, normalisedMessage tidies without cutting, and heldMessage tidies and cuts.
void TestIntermission::messageLimits()
{
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    QFETCH(QString, shown);
    QFETCH(QString, held);
    QCOMPARE(messageProblem(text).isEmpty(), acceptable);
    QCOMPARE(normalisedMessage(text), shown);
    QCOMPARE(heldMessage(text), held);
}

void TestIntermission::silenceSwitchesAndBack_data()
{
    // Steps: m one minute passes (and the timer looks), f a frame that
    // changes the board, r a frame that repeats it, s a change of the setup
    // outside a frame; B, P, T the operator's choices. After each step, what
    // is shown: B board, P pause, T text.
    QTest::addColumn<int>("afterMinutes");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown");

    // Zero minutes turns the switch off; it does not mean at once.
    QTest::newRow("off: never") << 0 << "mmmmm"
                                << "BBBBB";
    // After one minute the board still shows. At two the limit is reached, which is enough, and
    // the pause comes.
    QTest::newRow("two minutes of silence, back on the next frame") << 2 << "mmf"
                                                                    << "BPB";
    // Repeated frames arrive at minutes 0, 1 and 2. The one at minute 1 does not restart the
    // count, and the one at minute 2 does not end the pause.
    QTest::newRow("frames that change nothing are silence") << 2 << "rmrmr"
                                                            << "BBBPP";
    // The change at minute 1 moves the start of the silence: minute 2 is only one minute after it,
    // minute 3 is two, and the pause comes then.
    QTest::newRow("a changing frame starts the count again") << 2 << "mfmmf"
                                                             << "BBBPB";
    QTest::newRow("switched only once per silence") << 1 << "mmmf"
                                                    << "PPPB";
    // A changing frame ends only a pause that the silence brought, so the text chosen by hand
    // outlasts both the silence and the frame.
    QTest::newRow("the operator's text stays") << 1 << "Tmmf"
                                               << "TTTT";
    QTest::newRow("the operator's pause stays") << 1 << "Pmf"
                                                << "PPP";
    // The screen stays the same at P, but the pause now counts as the operator's choice, so the
    // frame no longer ends it.
    QTest::newRow("the operator takes over the silence's pause") << 1 << "mPf"
                                                                 << "PPP";
    // Going back by hand ends this pause only; the next silent minute brings another, and a
    // changing frame can end that one.
    QTest::newRow("back to the board by hand, then silence again") << 1 << "mBmf"
                                                                   << "PBPB";
}

void TestIntermission::silenceSwitchesAndBack()
{
    QFETCH(int, afterMinutes);
    QFETCH(QString, steps);
    QFETCH(QString, shown);

    Board board;
    // Must outlive the intermission below, whose clock reads this variable by reference.
    Intermission::Clock::time_point now{};
    Intermission intermission(board, [&] { return now; });
    intermission.setAfterMinutes(afterMinutes);
    int digit = 0;
    QString seen;
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'm':
            // Time moves first, then the check runs, called by hand because no timer is waited
            // for.
            now += 1min;
            intermission.checkSilence();
            break;
        case 'f':
            // The digit differs from the one before, so each of these frames really changes the
            // board. The caption is set before frameCompleted(), which makes the change part of
            // that frame.
            board.setCaption(cellId(0), QString::number(++digit % 10));
            board.frameCompleted();
            break;
        case 'r': board.frameCompleted(); break;
        case 'B': intermission.show(Shown::Board, QStringLiteral("Test")); break;
        case 'P': intermission.show(Shown::Pause, QStringLiteral("Test")); break;
        case 'T': intermission.show(Shown::Text, QStringLiteral("Test")); break;
        default: QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
        }
        // The first letter tells board, pause and text apart. Black would read as B too, so a step
        // that leads there would need another mark.
        seen += shownName(intermission.shown()).front().toUpper();
    }
    QCOMPARE(seen, shown);
}

void TestIntermission::choicesAreKept()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    Board board;
    {
        // The store owns the QSettings. Both end with this block, as does the first Intermission,
        // so the checks further down cannot read a live object's values.
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        Intermission intermission(board);
        intermission.restore(store);
        // Factory: the board, nothing else.
        QCOMPARE(intermission.shown(), Shown::Board);
        QCOMPARE(intermission.afterMinutes(), 0);
        QCOMPARE(intermission.secondsPerSlide(), Intermission::DefaultSecondsPerSlide);
        QCOMPARE(intermission.folder(), QString());
        intermission.show(Shown::Text, QStringLiteral("Test"));
        intermission.setMessage(QStringLiteral("Siegerehrung\n14:30"), QStringLiteral("Test"));
        intermission.setFolder(dir.path());
        intermission.setSecondsPerSlide(7);
        intermission.setAfterMinutes(5);
        intermission.store(store);
        QVERIFY(store.sync());
    }
    QSettings raw(file, QSettings::IniFormat);
    // The screen is kept by name and not by number, so a new order of the values in Shown would
    // not change what a settings file means.
    QCOMPARE(raw.value(QStringLiteral("Show/Screen")).toString(), QStringLiteral("text"));
    QCOMPARE(raw.value(QStringLiteral("Pause/AfterMinutes")).toString(), QStringLiteral("5"));
    QVERIFY(!raw.contains(QStringLiteral("Settings/Screen")));

    QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
    Intermission again(board);
    again.restore(store);
    QCOMPARE(again.shown(), Shown::Text);
    QCOMPARE(again.message(), QStringLiteral("Siegerehrung\n14:30"));
    QCOMPARE(again.folder(), dir.path());
    QCOMPARE(again.secondsPerSlide(), 7);
    QCOMPARE(again.afterMinutes(), 5);

    // What the silence showed is not kept as a choice.
    Intermission::Clock::time_point now{};
    Intermission silent(board, [&] { return now; });
    silent.setAfterMinutes(1);
    now += 2min;
    silent.checkSilence();
    QCOMPARE(silent.shown(), Shown::Pause);
    // The file still holds "text" from the first part, so reading "board" proves that this call
    // wrote it. The pause was showing, but the choice underneath was the board, and the next start
    // will begin with that.
    silent.store(store);
    QCOMPARE(store.read(QStringLiteral("Show"), QStringLiteral("Screen"), QString()),
             QStringLiteral("board"));
}

// Puts unusable values into the file by hand and lets restore() deal with them: numbers below the
// range rise to its lower end (0 seconds to 1, -3 minutes to 0), an unknown screen becomes the
// board, and the message loses its fourth line.
void TestIntermission::storedValuesAreHeldToTheirRanges()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The destructor writes the values out at the end of the block, before the store opens the
        // same file.
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(QStringLiteral("Pause/SecondsPerSlide"), QStringLiteral("0"));
        raw.setValue(QStringLiteral("Pause/AfterMinutes"), QStringLiteral("-3"));
        raw.setValue(QStringLiteral("Show/Screen"), QStringLiteral("fireworks"));
        raw.setValue(QStringLiteral("Show/Text"), QStringLiteral("1\n2\n3\n4"));
    }
    QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
    Board board;
    Intermission intermission(board);
    intermission.restore(store);
    QCOMPARE(intermission.secondsPerSlide(), 1);
    QCOMPARE(intermission.afterMinutes(), 0);
    QCOMPARE(intermission.shown(), Shown::Board);
    QCOMPARE(intermission.message(), QStringLiteral("1\n2\n3"));
}

namespace {

// Creates a file holding a single x. That is no image, yet slideNames is expected to list such
// files, so the listing cannot depend on their contents.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

void TestIntermission::slidesOfAFolder()
{
    QTemporaryDir dir;
    // Covers a suffix in capitals, a number of two digits, small and capital initials, a foreign
    // suffix, a name that is only the suffix without a dot, and a hidden file.
    const QStringList files{QStringLiteral("10-ende.png"), QStringLiteral("2-sponsor.JPG"),
                            QStringLiteral("B.svg"),       QStringLiteral("a.jpeg"),
                            QStringLiteral("notes.txt"),   QStringLiteral("png"),
                            QStringLiteral(".hidden.png")};
    for (const QString &name : files)
        touch(dir.filePath(name));
    // A folder whose name ends like an image must not become a slide.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("unter.png")));

    const QStringList names = slideNames(dir.path());
    // Numbers sort by value, so 2 comes before 10, and letters sort without regard to case, so a
    // comes before B. Plain character order would reverse both pairs.
    QCOMPARE(names, (QStringList{QStringLiteral("2-sponsor.JPG"), QStringLiteral("10-ende.png"),
                                 QStringLiteral("a.jpeg"), QStringLiteral("B.svg")}));
    // A missing folder or an empty path gives no slides. QDir would take an empty path for the
    // current directory, so that case matters.
    QCOMPARE(slideNames(dir.filePath(QStringLiteral("missing"))), QStringList());
    QCOMPARE(slideNames(QString()), QStringList());

    // Without a current slide the round starts at the first, after the last it wraps to the first,
    // and an empty list gives an empty name.
    QCOMPARE(slideAfter(names, QString()), names[0]);
    QCOMPARE(slideAfter(names, names[1]), names[2]);
    QCOMPARE(slideAfter(names, names[3]), names[0]);
    QCOMPARE(slideAfter({}, names[0]), QString());
}

// Only the current name is carried from step to step. The folder is listed anew each time, which
// is how added and removed files are noticed without a watcher.
void TestIntermission::folderChangesAreSeen()
{
    QTemporaryDir dir;
    for (const char *name : {"1.png", "3.png", "5.png"})
        touch(dir.filePath(QLatin1String(name)));
    QString current = slideAfter(slideNames(dir.path()), QString());
    QCOMPARE(current, QStringLiteral("1.png"));

    // A slide added after the current one comes next.
    touch(dir.filePath(QStringLiteral("2.png")));
    current = slideAfter(slideNames(dir.path()), current);
    QCOMPARE(current, QStringLiteral("2.png"));

    // The current one vanishes: the one after where it stood.
    QVERIFY(QFile::remove(dir.filePath(current)));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("3.png"))));
    // The list is now 1.png and 5.png, and the current 2.png is not in it. Its place in the
    // sorting order still decides, so 5.png follows instead of the round starting over at 1.png.
    current = slideAfter(slideNames(dir.path()), current);
    QCOMPARE(current, QStringLiteral("5.png"));

    // All gone: nothing to show; the first new one starts the round again.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("1.png"))));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("5.png"))));
    QCOMPARE(slideAfter(slideNames(dir.path()), current), QString());
    touch(dir.filePath(QStringLiteral("9.svg")));
    QCOMPARE(slideAfter(slideNames(dir.path()), QString()), QStringLiteral("9.svg"));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestIntermission)
#include "tst_intermission.moc"
