// The real program run as a profile, in a home of its own: every window's
// title names the profile (setup window, display window, monitor window,
// message boxes, the about box), the store is the profile's and the
// factory's stays untouched, the web output's factory port is 8080 plus the
// profile's number, and Save proposes the profile's own file. Without a
// profile every title stays exactly as it was.

#include "platform/core/profile.h"
#include "platform/core/usersettings.h"
#include "platform/gui/twips.h"
#include "profiletitles.h"
#include "program.h"
#include "support/ownhome.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace oxel;

namespace {
QString s_home;

// The title of the next modal box that `show` opens.
template <typename Show> QString boxTitle(Show show)
{
    QString title;
    QTimer::singleShot(0, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            title = box->windowTitle();
            box->close();
        }
    });
    show();
    return title;
}
} // namespace

class TestProfileWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("shown");
        QTest::newRow("factory: unchanged") << "Monitorfenster"
                                            << ""
                                            << "Monitorfenster";
        QTest::newRow("factory, untitled: unchanged") << ""
                                                      << ""
                                                      << "";
        QTest::newRow("profile") << "Monitorfenster"
                                 << "Halle1"
                                 << "Monitorfenster – Halle1";
        QTest::newRow("untitled") << ""
                                  << "Halle1"
                                  << "OxelPCD – Halle1";
        QTest::newRow("named already") << "Port – Halle1"
                                       << "Halle1"
                                       << "Port – Halle1";
        QTest::newRow("another profile's name") << "Port – Halle1"
                                                << "Halle"
                                                << "Port – Halle1 – Halle";
    }

    void titles()
    {
        QFETCH(QString, title);
        QFETCH(QString, profile);
        QFETCH(QString, shown);
        QCOMPARE(profileTitle(title, profile, QStringLiteral("OxelPCD")), shown);
    }

    void everyWindowNamesTheProfile()
    {
        setCurrentProfile(QStringLiteral("Halle1"));
        const auto factoryAgain = qScopeGuard([] { setCurrentProfile(QString()); });
        ProfileTitles titles(QStringLiteral("Halle1"));
        Program program;
        program.show();
        const QString suffix = QStringLiteral(" – Halle1");
        QCOMPARE(program.setupWindow().windowTitle(), SetupWindow::Caption + suffix);

        program.monitor().open();
        QCOMPARE(program.monitor().window().windowTitle(), QStringLiteral("Monitorfenster") + suffix);
        program.displayWindow().show();
        QCOMPARE(program.displayWindow().windowTitle(), QStringLiteral("OxelPCD") + suffix);
        program.displayWindow().hide();
        // A title set while the window shows gets the name too.
        program.monitor().window().setWindowTitle(QStringLiteral("Monitor"));
        QCOMPARE(program.monitor().window().windowTitle(), QStringLiteral("Monitor") + suffix);
        // "Fullscreen" without a port: the program's message box.
        QCOMPARE(boxTitle([&] {
                     program.session().composer.fullscreenClicked(0, 0,
                                                                  program.session().layouts.captionTexts());
                 }),
                 QStringLiteral("OxelPCD") + suffix);
        QCOMPARE(boxTitle([&] { QMessageBox::about(&program.setupWindow(), QStringLiteral("Über"), {}); }),
                 QStringLiteral("Über") + suffix);
        // Child widgets keep their texts.
        for (const QWidget *child : program.setupWindow().findChildren<QWidget *>())
            QVERIFY(!child->windowTitle().endsWith(suffix) || child->isWindow());

        // Its own store and web port, the factory's store not even made.
        QCOMPARE(program.webOutput().port(), quint16(8081));
        program.shutDown();
        const QString store = s_home + QStringLiteral("/.config/OxelPCD-Halle1/OxelPCD-Halle1.conf");
        QVERIFY(QFileInfo::exists(store));
        QCOMPARE(QSettings(store, QSettings::IniFormat).value(QStringLiteral("Profile/Number")).toInt(), 1);
        QCOMPARE(QSettings(store, QSettings::IniFormat).value(QStringLiteral("Web/Port")).toInt(), 8081);
        QVERIFY(!QFileInfo::exists(s_home + QStringLiteral("/.config/OxelPCD/OxelPCD.conf")));
    }

    // Two profiles started together: the second's setup window opens
    // beside the first's, not exactly on top of it.
    void profilesSetupWindowsOpenApart()
    {
        Program factory;
        factory.show();
        setCurrentProfile(QStringLiteral("Halle2"));
        const auto factoryAgain = qScopeGuard([] { setCurrentProfile(QString()); });
        Program profile;
        profile.show();
        const QPoint apart = profile.setupWindow().pos() - factory.setupWindow().pos();
        QVERIFY2(apart.x() >= Program::OpeningShiftPixels && apart.y() >= Program::OpeningShiftPixels,
                 qPrintable(QStringLiteral("%1, %2 apart").arg(apart.x()).arg(apart.y())));
        QCOMPARE(factory.setupWindow().pos(),
                 QPoint(twipsToPixels(SetupWindow::LeftTwips), twipsToPixels(SetupWindow::TopTwips)));
    }

    void saveProposesTheProfilesFile()
    {
        setCurrentProfile(QStringLiteral("Halle1"));
        const auto factoryAgain = qScopeGuard([] { setCurrentProfile(QString()); });
        Program program;
        QCOMPARE(program.configFiles().configFile(),
                 s_home + QStringLiteral("/Documents/Oxel-PCDC/Halle1.cfg"));
    }

    void withoutAProfileNothingChanges()
    {
        Program program;
        program.show();
        QCOMPARE(program.setupWindow().windowTitle(), SetupWindow::Caption);
        program.monitor().open();
        QCOMPARE(program.monitor().window().windowTitle(), QStringLiteral("Monitorfenster"));
        QCOMPARE(program.webOutput().port(), WebOutput::DefaultPort);
        QCOMPARE(program.configFiles().configFile(),
                 s_home + QStringLiteral("/Documents/Oxel-PCDC/Default.cfg"));
        program.shutDown();
        QVERIFY(QFileInfo::exists(s_home + QStringLiteral("/.config/OxelPCD/OxelPCD.conf")));
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestProfileWindows>(argc, argv, s_home);
}

#include "tst_profilewindows.moc"
