// Profiles on real settings files in a configuration folder of the test's
// own: each profile has its own store beside the factory one (which keeps
// its name), and its number, hence its factory web port, is the first one
// no other profile of this user holds, kept from its first start on.

#include "platform/core/profile.h"
#include "platform/core/usersettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

class TestProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Before the first QSettings: Qt reads the folder once.
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_home.path().toLocal8Bit());
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters") << "Halle" << true;
        QTest::newRow("digits") << "2" << true;
        QTest::newRow("dash and underscore") << "pool_A-1" << true;
        QTest::newRow("32 characters") << QString(32, u'z') << true;
        QTest::newRow("33 characters") << QString(33, u'z') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "a b" << false;
        QTest::newRow("dot") << "a.b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("umlaut") << "Süd" << false;
        QTest::newRow("other script") << "Зал" << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidProfileName(name), valid);
    }

    void storesSideBySide()
    {
        QCOMPARE(settingsApplicationFor(QString()), QStringLiteral("OxelPCD"));
        QCOMPARE(settingsApplicationFor(QStringLiteral("Halle1")), QStringLiteral("OxelPCD-Halle1"));
        const QDir config(m_home.filePath(QStringLiteral("config")));
        QCOMPARE(openUserSettings(QString())->fileName(),
                 config.filePath(QStringLiteral("OxelPCD/OxelPCD.conf")));
        QCOMPARE(openUserSettings(QStringLiteral("Halle1"))->fileName(),
                 config.filePath(QStringLiteral("OxelPCD-Halle1/OxelPCD-Halle1.conf")));
        // The store of this run follows the current profile; factory first.
        QCOMPARE(currentProfile(), QString());
        QCOMPARE(openUserSettings()->fileName(), openUserSettings(QString())->fileName());
        setCurrentProfile(QStringLiteral("Halle1"));
        QCOMPARE(openUserSettings()->fileName(), openUserSettings(QStringLiteral("Halle1"))->fileName());
        setCurrentProfile(QString());
    }

    void numbersNeverCollide()
    {
        QCOMPARE(profileNumber(QString()), 0); // the factory profile: 8080
        QCOMPARE(profileNumber(QStringLiteral("A")), 1);
        QCOMPARE(profileNumber(QStringLiteral("B")), 2);
        QCOMPARE(profileNumber(QStringLiteral("A")), 1); // kept from its first start
        QCOMPARE(openUserSettings(QStringLiteral("B"))->value(QStringLiteral("Profile/Number")).toInt(), 2);
        QCOMPARE(knownProfiles(), (QStringList{"A", "B"}));

        // Folders that are not a profile's store are no profile.
        const QDir config(m_home.filePath(QStringLiteral("config")));
        QVERIFY(config.mkpath(QStringLiteral("OxelPCD-bad name")));
        QVERIFY(config.mkpath(QStringLiteral("OxelPCD-empty")));
        QCOMPARE(knownProfiles(), (QStringList{"A", "B"}));

        // A profile removed frees its number for the next new one; the
        // others keep theirs.
        QVERIFY(QDir(config.filePath(QStringLiteral("OxelPCD-A"))).removeRecursively());
        QCOMPARE(profileNumber(QStringLiteral("C")), 1);
        QCOMPARE(profileNumber(QStringLiteral("B")), 2);
        QCOMPARE(profileNumber(QStringLiteral("D")), 3);

        // A number broken by hand is chosen again.
        openUserSettings(QStringLiteral("D"))
            ->setValue(QStringLiteral("Profile/Number"), QStringLiteral("x"));
        QCOMPARE(profileNumber(QStringLiteral("E")), 3);
        QCOMPARE(profileNumber(QStringLiteral("D")), 4);
        QCOMPARE(knownProfiles(), (QStringList{"B", "C", "D", "E"}));
    }

    void firstFree_data()
    {
        QTest::addColumn<QList<int>>("taken");
        QTest::addColumn<int>("free");
        QTest::newRow("none") << QList<int>{} << 1;
        QTest::newRow("a gap") << QList<int>{1, 3} << 2;
        QTest::newRow("unsorted") << QList<int>{3, 1, 2} << 4;
        QTest::newRow("broken numbers") << QList<int>{0, -4, 2} << 1;
    }

    void firstFree()
    {
        QFETCH(QList<int>, taken);
        QFETCH(int, free);
        QCOMPARE(firstFreeProfileNumber(taken), free);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
