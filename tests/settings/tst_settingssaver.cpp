// The setup kept while the program runs, in a real settings file: a burst
// of changes is one write, a steady stream is written while it goes on, an
// unchanged setup is not written again, and a failed save is said and
// cleared by the next one that succeeds. Only the failing store is a fake:
// a full disk cannot be made for a test that runs as root.

#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
#include "settings/settingssaver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

namespace {

// The real store of a file, whose sync can be made to fail like a full disk's.
class FailingStore final : public KeyValueStore
{
public:
    FailingStore(const QString &file, bool fails)
        : m_real(openSettingsFile(file))
        , m_fails(fails)
    {
    }
    QString read(const QString &section, const QString &key, const QString &defaultValue) const override
    {
        return m_real.read(section, key, defaultValue);
    }
    bool write(const QString &section, const QString &key, const QString &value) override
    {
        return !m_fails && m_real.write(section, key, value);
    }
    bool sync() override { return !m_fails && m_real.sync(); }
    QString problem() const override { return m_fails ? QStringLiteral("voll") : m_real.problem(); }

private:
    QSettingsStore m_real;
    bool m_fails;
};

struct Fixture
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("OxelPCD.conf"));
    int value = 0; // the setup: one number
    int saves = 0; // stores opened for a save
    bool failing = false;
    SettingsSaver saver{[this](KeyValueStore &store) {
                            store.write(QStringLiteral("Settings"), QStringLiteral("data01"),
                                        QString::number(value));
                        },
                        [this] {
                            ++saves;
                            return std::make_unique<FailingStore>(file, failing);
                        }};

    QString stored() const
    {
        return QSettingsStore(openSettingsFile(file))
            .read(QStringLiteral("Settings"), QStringLiteral("data01"), {});
    }
    void change(int to)
    {
        value = to;
        saver.changed();
    }
};

} // namespace

class TestSettingsSaver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void burstIsOneWrite()
    {
        Fixture f;
        for (int step = 1; step <= 2000; ++step) // a colour walk: thousands of steps in one handler
            f.change(step);
        QTest::qWait(100);
        f.change(2001); // a slider's last moves
        QTRY_COMPARE(f.stored(), QStringLiteral("2001"));
        QTest::qWait(SettingsSaver::QuietTime * 2);
        QCOMPARE(f.saves, 1);
        QVERIFY(!f.saver.pending());
    }

    // A slider held down changes it every few milliseconds, longer than any
    // pause the saver waits for: it is written all the same, while it goes on.
    void steadyStreamIsWrittenWhileItGoesOn()
    {
        Fixture f;
        QElapsedTimer stream;
        stream.start();
        int step = 0;
        QString seenDuringStream;
        while (stream.elapsed() < 4 * SettingsSaver::LatestTime) {
            f.change(++step);
            QTest::qWait(50);
            if (seenDuringStream.isEmpty())
                seenDuringStream = f.stored();
        }
        QVERIFY2(!seenDuringStream.isEmpty(), "nothing was written while the changes went on");
        QVERIFY(f.saves >= 2);
        QTRY_COMPARE(f.stored(), QString::number(step));
    }

    void unchangedSetupIsNotWrittenAgain()
    {
        Fixture f;
        f.change(7);
        QTRY_COMPARE(f.stored(), QStringLiteral("7"));
        QCOMPARE(f.saves, 1);
        f.change(7); // a change of status, not of setup
        QTRY_VERIFY(!f.saver.pending());
        QVERIFY(f.saver.saveNow()); // the end of the program
        QCOMPARE(f.saves, 1);
        f.change(8);
        QTRY_COMPARE(f.stored(), QStringLiteral("8"));
        QCOMPARE(f.saves, 2);
    }

    void failedSaveIsSaidUntilOneSucceeds()
    {
        Fixture f;
        QSignalSpy saved(&f.saver, &SettingsSaver::saved);
        f.failing = true;
        f.change(1);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.last().at(0).toString(), QStringLiteral("voll"));
        QCOMPARE(f.stored(), QString());
        // Not stored: the same setup is tried again, at the end at the latest.
        QVERIFY(!f.saver.saveNow());
        QCOMPARE(f.saves, 2);
        f.failing = false;
        QVERIFY(f.saver.saveNow());
        QCOMPARE(saved.last().at(0).toString(), QString());
        QCOMPARE(f.stored(), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsSaver)
#include "tst_settingssaver.moc"
