// The key/value store on a real QSettings file in a temporary directory.

#include "platform/core/qsettingsstore.h"
#include "support/logcapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;
using oxel::testing::LogCapture;

namespace {

std::unique_ptr<QSettingsStore> openStore(const QString &file)
{
    return std::make_unique<QSettingsStore>(std::make_unique<QSettings>(file, QSettings::IniFormat));
}

} // namespace

class TestQSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingKeyGivesDefaultEmptyTextStaysEmpty()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        {
            auto store = openStore(file);
            QCOMPARE(store->read("Settings", "data06", "Laufzeit:"), QStringLiteral("Laufzeit:"));
            QVERIFY(store->write("Settings", "data06", QString()));
            QVERIFY(store->sync());
        }
        auto store = openStore(file);
        QCOMPARE(store->read("Settings", "data06", "Laufzeit:"), QString());
        QCOMPARE(store->read("Settings", "data07", "Startnummer:"), QStringLiteral("Startnummer:"));
    }

    void textsComeBackAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks at both ends") << "  a  ";
        QTest::newRow("comma, would be a list") << "a, b,c";
        QTest::newRow("variant marker") << "@Variant(\\0\\0\\0\\x7f)";
        QTest::newRow("byte array marker") << "@ByteArray(x)";
        QTest::newRow("invalid marker") << "@Invalid()";
        QTest::newRow("point marker") << "@Point(1 2)";
        QTest::newRow("quotes") << "\"quoted\"";
        QTest::newRow("INI syntax") << "#x ;y =z [Settings]";
        QTest::newRow("backslash") << "C:\\temp\\";
        QTest::newRow("line break") << "one\ntwo";
        QTest::newRow("umlauts and euro") << "Grüße € ß";
        QTest::newRow("looks like a number") << "032";
        QTest::newRow("looks like a bool") << "true";
    }
    void textsComeBackAsText()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        {
            auto store = openStore(file);
            QVERIFY(store->write("Settings", "data06", text));
            QVERIFY(store->sync());
        }
        QCOMPARE(openStore(file)->read("Settings", "data06", "default"), text);
    }

    void handWrittenValuesAreReadAsTheirText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\ndata06=a, b\ndata07=\ndata20=032\n");
        ini.close();
        auto store = openStore(file);
        QCOMPARE(store->read("Settings", "data06", "x"), QStringLiteral("a, b"));
        QCOMPARE(store->read("Settings", "data07", "x"), QString());
        QCOMPARE(store->read("Settings", "data20", "000"), QStringLiteral("032"));
    }

    void unwritableStoreReportsFailure()
    {
        QTemporaryDir dir;
        // A regular file where the store's folder would have to be.
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto store = openStore(blocker + QStringLiteral("/s.ini"));
        store->write("Settings", "data01", "255255000");
        const LogCapture log({QStringLiteral("oxel.settings")});
        QVERIFY(!store->sync());
        const QStringList warnings = log.texts(QtWarningMsg, QStringLiteral("oxel.settings"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(blocker + QStringLiteral("/s.ini")), qPrintable(warnings[0]));
    }
};

QTEST_GUILESS_MAIN(TestQSettingsStore)
#include "tst_qsettingsstore.moc"
