// What the "Netzwerk" menu drives: on and off, a port that is taken, the
// addresses to open, and the settings section "Web" in a real settings file.

#include "platform/core/qsettingsstore.h"
#include "web/weboutput.h"
#include "web/webserver.h"

#include "board/board.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebSocket>

#include <memory>

using namespace oxel;

namespace {

// Drives a WebOutput through its setters and through a settings file, and checks its state, texts,
// addresses and stored values. Tests that need an output build their own Output, so no state
// passes from one to the next. Where a server starts, it binds a real loopback port that the
// system has picked. The address rules are checked through a static function, without a server.
// Settings make a round trip: written to a temporary INI file, restored into an output, stored
// again and read back.
struct Output
{
    // web is built from board, so board must be declared first; destruction runs in reverse, which
    // ends web while board still exists.
    Board board;
    // No decoder feeds this board: the second callback always denies a frame in progress, so
    // changes are not held back for an end of frame.
    WebOutput web{board, [] { return -1; }, [] { return false; }};
};

} // namespace

class TestWebOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offByDefault()
    {
        Output o;
        QVERIFY(!o.web.isEnabled());
        QCOMPARE(o.web.state(), WebOutput::State::Off);
        QCOMPARE(o.web.port(), quint16(8080));
        QCOMPARE(o.web.scope(), WebOutput::Scope::Local);
        QCOMPARE(o.web.statusText(), QStringLiteral("Aus"));
        QVERIFY(o.web.urls().isEmpty());
        QVERIFY(!o.web.server());
    }

    void portTakenIsSaidPlainly()
    {
        // Listening on port 0 makes the system pick a free port; the squatter stays open through
        // the test, so the output's attempt on the same port collides.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        Output o;
        QSignalSpy changed(&o.web, &WebOutput::changed);
        o.web.setPort(squatter.serverPort());
        o.web.setEnabled(true);
        QCOMPARE(o.web.state(), WebOutput::State::Failed);
        QCOMPARE(o.web.errorText(),
                 QStringLiteral("Port %1 ist schon belegt. Bitte einen anderen Port wählen.")
                     .arg(squatter.serverPort()));
        QCOMPARE(o.web.statusText(), o.web.errorText());
        QVERIFY(o.web.urls().isEmpty());
        QVERIFY(o.web.isEnabled()); // the choice stays; another port can be tried

        // The output is still enabled, so a new port is tried at once without another
        // setEnabled(). Port 0 asks the system for one, which is why the real number comes from
        // listeningPort().
        o.web.setPort(0);
        QCOMPARE(o.web.state(), WebOutput::State::Running);
        QVERIFY(o.web.errorText().isEmpty());
        const quint16 port = o.web.listeningPort();
        QVERIFY(port != 0);
        QCOMPARE(o.web.urls(), QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});
        QCOMPARE(o.web.statusText(), QStringLiteral("Läuft auf Port %1").arg(port));
        // Two setPort() calls and one setEnabled() since the spy was attached, three signals
        // altogether.
        QCOMPARE(changed.size(), 3);

        // The stop must be complete on return: the port is bound again below with no event loop
        // run in between.
        o.web.setEnabled(false);
        QCOMPARE(o.web.state(), WebOutput::State::Off);
        QVERIFY(!o.web.server());
        QTcpServer again;
        QVERIFY(again.listen(QHostAddress::LocalHost, port)); // the port is free again
    }

    // The running output serves from its own thread: a viewer gets the
    // snapshot and then what the board's writers change, and goes when the
    // output is switched off.
    void servesFromItsOwnThread()
    {
        Output o;
        o.web.setPort(0);
        o.web.setEnabled(true);
        QCOMPARE(o.web.state(), WebOutput::State::Running);
        QVERIFY(o.web.server()->thread() != QThread::currentThread());

        // Attached before the viewer connects, so that its signal cannot be missed.
        QSignalSpy viewers(&o.web, &WebOutput::viewerCountChanged);
        QWebSocket viewer;
        QStringList received;
        connect(&viewer, &QWebSocket::textMessageReceived, this, [&](const QString &m) { received << m; });
        viewer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(o.web.listeningPort())));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 15'000);
        QVERIFY(received.front().startsWith(QStringLiteral("{\"type\":\"snapshot\"")));
        QCOMPARE(o.web.viewerCount(), 1);
        // The signal may reach this thread after the count has changed, so it is waited for; the
        // isEmpty() test keeps last() off an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!viewers.isEmpty() && viewers.last().at(0).toInt() == 1, 15'000);

        o.board.setCaption(captionId(2), QStringLiteral("Zwischenzeit"));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 15'000);
        QVERIFY(received.last().contains(QStringLiteral("\"text\":\"Zwischenzeit\"")));

        o.web.setEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(viewer.state() == QAbstractSocket::UnconnectedState, 15'000);
    }

    void viewerUrls_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("urls");
        const QStringList mixed = {"127.0.0.1",   "::1",      "192.168.1.20", "fe80::1%2",
                                   "2001:db8::7", "10.0.0.5", "192.168.1.20"};
        QTest::newRow("local") << int(WebOutput::Scope::Local) << mixed
                               << QStringList{"http://127.0.0.1:8080/"};
        // Of seven addresses three remain, in their given order: loopback and link-local ones are
        // dropped, the repeat too, and an IPv6 address gets brackets so that its colons are not
        // taken for the port's.
        QTest::newRow("network") << int(WebOutput::Scope::Network) << mixed
                                 << QStringList{"http://192.168.1.20:8080/", "http://[2001:db8::7]:8080/",
                                                "http://10.0.0.5:8080/"};
        QTest::newRow("network, loopback only")
            << int(WebOutput::Scope::Network) << QStringList{"127.0.0.1", "::1"} << QStringList{};
    }
    void viewerUrls()
    {
        QFETCH(int, scope);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, urls);
        QList<QHostAddress> list;
        for (const QString &a : addresses)
            list.append(QHostAddress(a));
        QCOMPARE(WebOutput::viewerUrls(WebOutput::Scope(scope), 8080, list), urls);
    }

    void settings_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("wantEnabled");
        QTest::addColumn<int>("wantPort");
        QTest::addColumn<int>("wantScope");
        const int local = int(WebOutput::Scope::Local);
        const int network = int(WebOutput::Scope::Network);
        // Null strings mean that the key is left out of the file, not written empty. Every row
        // wants the output off, so no row opens a port.
        QTest::newRow("missing") << QString() << QString() << QString() << false << 8080 << local;
        QTest::newRow("as written") << "false"
                                    << "8123"
                                    << "network" << false << 8123 << network;
        QTest::newRow("case and blanks") << " FALSE "
                                         << " 9000 "
                                         << "Network" << false << 9000 << network;
        // 70000 exceeds 65535 and falls back to the default 8080 rather than wrapping round to
        // 4464.
        QTest::newRow("port out of range") << "false"
                                           << "70000"
                                           << "local" << false << 8080 << local;
        // Zero is accepted by setPort() but not as a stored setting.
        QTest::newRow("port zero") << "false"
                                   << "0"
                                   << "local" << false << 8080 << local;
        QTest::newRow("port not a number") << "false"
                                           << "80a"
                                           << "local" << false << 8080 << local;
        QTest::newRow("unknown scope") << "false"
                                       << "8080"
                                       << "world" << false << 8080 << local;
        QTest::newRow("unknown switch") << "yes"
                                        << "8080"
                                        << "local" << false << 8080 << local;
    }
    void settings()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, port);
        QFETCH(QString, scope);
        QFETCH(bool, wantEnabled);
        QFETCH(int, wantPort);
        QFETCH(int, wantScope);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OxelPCD.ini"));
        {
            // The block ends the writer's life, and its destructor puts the values into the file
            // before the output reads it.
            QSettings file(path, QSettings::IniFormat);
            const std::pair<const char *, QString> keys[] = {
                {"Web/Enabled", enabled}, {"Web/Port", port}, {"Web/Scope", scope}};
            for (const auto &[key, value] : keys)
                if (!value.isNull())
                    file.setValue(QLatin1String(key), value);
        }
        Output o;
        o.web.restoreSettings(QSettingsStore(std::make_unique<QSettings>(path, QSettings::IniFormat)));
        QCOMPARE(o.web.isEnabled(), wantEnabled);
        QCOMPARE(int(o.web.port()), wantPort);
        QCOMPARE(int(o.web.scope()), wantScope);

        {
            // What is stored is the value in use, not the text read: " 9000 " comes back as
            // "9000", "70000" as "8080" and "world" as "local".
            QSettingsStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
            o.web.storeSettings(store);
        }
        const QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.value("Web/Enabled").toString(),
                 wantEnabled ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(file.value("Web/Port").toString(), QString::number(wantPort));
        QCOMPARE(file.value("Web/Scope").toString(),
                 wantScope == local() ? QStringLiteral("local") : QStringLiteral("network"));
        QVERIFY(file.childGroups().contains(QStringLiteral("Web")));
    }

    // An enabled output in the settings starts at once (on loopback here).
    void restoredOnStarts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OxelPCD.ini"));
        // A stored port of zero would turn into 8080, so a real number is needed: the system picks
        // one, and close() frees it for the output.
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost, 0));
        const quint16 port = free.serverPort();
        free.close();
        {
            QSettings file(path, QSettings::IniFormat);
            file.setValue("Web/Enabled", "true");
            file.setValue("Web/Port", QString::number(port));
            file.setValue("Web/Scope", "local");
        }
        Output o;
        o.web.restoreSettings(QSettingsStore(std::make_unique<QSettings>(path, QSettings::IniFormat)));
        QVERIFY(o.web.isEnabled());
        // Checked without running the event loop: the server is already listening when
        // restoreSettings() returns.
        QCOMPARE(o.web.state(), WebOutput::State::Running);
        QCOMPARE(o.web.listeningPort(), port);
    }

private:
    // Gives the scope as an int, the type of the table column it is compared with.
    static int local() { return int(WebOutput::Scope::Local); }
};

QTEST_GUILESS_MAIN(TestWebOutput)
#include "tst_weboutput.moc"
