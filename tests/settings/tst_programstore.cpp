// The real oxel-display in a desktop of its own, in a home of its own, and
// its settings file. Killed with SIGKILL (what a power cut or a crash
// leaves) a moment after the operator changed the setup, the next start
// finds the change in the file, though the program never reached its end.
// A settings file that is not a regular file (never a device here) holds
// up nothing and is left as it was.

#include "support/homeenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program started in a home of its own.
class Started
{
public:
    // `prepare` may put something at the store's path first.
    explicit Started(const QStringList &arguments, const std::function<void(const QString &)> &prepare = {})
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
        if (prepare)
            prepare(storePath());
        QProcessEnvironment env = oxel::testing::environmentInHome(m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(OXEL_DISPLAY), arguments);
    }
    ~Started()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }
    QString path(const QString &name) const { return m_home.filePath(name); }
    QString storePath() const { return m_home.filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")); }
    QString stored(const QString &key) const
    {
        return QSettings(storePath(), QSettings::IniFormat)
            .value(QStringLiteral("Settings/") + key)
            .toString();
    }
    bool says(const QString &text)
    {
        m_said += QString::fromUtf8(m_process.readAllStandardError());
        return m_said.contains(text);
    }
    const QString &said() const { return m_said; }
    // The power cut: no signal handler, no end-of-program store.
    void cutThePower()
    {
        QCOMPARE(m_process.state(), QProcess::Running);
        m_process.kill();
        QVERIFY(m_process.waitForFinished());
        QCOMPARE(m_process.exitStatus(), QProcess::CrashExit);
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_said;
};

// The program's visible setup window, waited for.
QString setupWindowOf(QProcess &process)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--pid"), QString::number(process.processId()), QStringLiteral("--name"),
                QStringLiteral("Display Converter")});
    tool.waitForFinished(30000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed().section(u'\n', 0, 0);
}

QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(15000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

// Long enough for the program's store (at most 2 s after the change) and a
// loaded machine; the kill comes after it, as a cut would.
constexpr int MomentAfter = 2500;

} // namespace

class TestProgramStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under tests/support/xsession.sh");
    }

    void loadedSetupSurvivesAKill()
    {
        QTemporaryDir files;
        const QString race = files.filePath(QStringLiteral("race.cfg"));
        {
            QFile cfg(race);
            QVERIFY(cfg.open(QIODevice::WriteOnly));
            QByteArray text = "[Data01]010020030040050060070080090100110120130140150\r\n[Data02]4\r\n";
            for (int n = 3; n <= 16; ++n)
                text +=
                    QStringLiteral("[Data%1]Lauf %2\r\n").arg(n, 2, 10, QLatin1Char('0')).arg(n).toLatin1();
            cfg.write(text);
        }
        Started program({QStringLiteral("--load"), race});
        QVERIFY(program.process().waitForStarted());
        QTest::qWait(MomentAfter);
        program.cutThePower();
        QCOMPARE(program.stored(QStringLiteral("data01")), QStringLiteral("010020030"));
        QCOMPARE(program.stored(QStringLiteral("data05")), QStringLiteral("130140150"));
        QCOMPARE(program.stored(QStringLiteral("data06")), QStringLiteral("Lauf 3"));
        QCOMPARE(program.stored(QStringLiteral("data19")), QStringLiteral("Lauf 16"));
        QCOMPARE(program.stored(QStringLiteral("data20")), QStringLiteral("004"));
    }

    // The operator's click on the red slider of the digits' colour, in the
    // real setup window, found on the screen by its title.
    void sliderChangeSurvivesAKill()
    {
        Started program({});
        QVERIFY(program.process().waitForStarted());
        const QString window = setupWindowOf(program.process());
        QVERIFY(!window.isEmpty());
        // The client area is 10500 x 7635 twips; a menu bar may sit above it.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)"))
                .match(xdotool({QStringLiteral("getwindowgeometry"), window}));
        QVERIFY(size.hasMatch());
        const double scale = size.captured(1).toDouble() / 10500;
        const double menuBar = size.captured(2).toDouble() - 7635 * scale;
        // Slider "Sli1_0" at 1020, 2100 in the client area, 1515 x 375; its
        // handle stands at 255, right: a click at the left end pulls it down.
        const int x = int((1020 + 120) * scale);
        const int y = int(menuBar + (2100 + 187) * scale);
        QTest::qWait(500); // the window takes clicks once it is mapped
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(MomentAfter);
        program.cutThePower();
        const QString digits = program.stored(QStringLiteral("data01"));
        QCOMPARE(digits.size(), 9);
        QVERIFY2(digits.left(3).toInt() < 255, qPrintable(digits));
        QCOMPARE(digits.mid(3), QStringLiteral("255000")); // green and blue as they were
    }

    // Each odd thing at the store's path: the start goes on to the setup
    // window, a SIGTERM ends it as usual, and the thing is as it was.
    void oddStoreHoldsUpNothingAndIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("directory") << "dir";
        QTest::newRow("link to a FIFO") << "link-fifo";
        QTest::newRow("far too large") << "large";
    }
    void oddStoreHoldsUpNothingAndIsKept()
    {
        QFETCH(QString, kind);
        QTemporaryDir elsewhere;
        const QString fifo = elsewhere.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        Started program({}, [&](const QString &store) {
            const QByteArray path = QFile::encodeName(store);
            if (kind == "fifo") {
                QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            } else if (kind == "dir") {
                QVERIFY(QDir().mkpath(store));
            } else if (kind == "link-fifo") {
                QCOMPARE(::symlink(QFile::encodeName(fifo).constData(), path.constData()), 0);
            } else { // a valid setup in 64 MB: a start that parsed it would take seconds
                QFile file(store);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("[Settings]\ndata01=001002003\n[Pad]\npad=");
                QVERIFY(file.resize(64 << 20));
            }
        });
        struct stat before = {};
        QCOMPARE(::lstat(QFile::encodeName(program.storePath()).constData(), &before), 0);
        QVERIFY(program.process().waitForStarted());
        QVERIFY(!setupWindowOf(program.process()).isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(program.says(QStringLiteral("neither read nor written")),
                                  qPrintable(program.said()), 10000);
        program.process().terminate();
        QVERIFY(program.process().waitForFinished(15000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);

        struct stat after = {};
        QCOMPARE(::lstat(QFile::encodeName(program.storePath()).constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino); // not replaced
        QCOMPARE(after.st_size, before.st_size);
        struct stat pipe = {};
        QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &pipe), 0);
        QVERIFY(S_ISFIFO(pipe.st_mode));
    }
};

QTEST_GUILESS_MAIN(TestProgramStore)
#include "tst_programstore.moc"
