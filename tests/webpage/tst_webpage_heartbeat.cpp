// A page in a real browser (Debian's chromium, headless) through a minute
// of a quiet device: the server's heartbeats keep its one connection, so
// it never reconnects, and it says since when the device has been quiet.
// A minute of waiting, so it is a test of its own with its own timeout.

#include "framenotation.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "platform/gui/qttextmeasurer.h"
#include "platform/seams/messagebox.h"
#include "setup/session.h"
#include "support/headlesschromium.h"
#include "support/pseudoterminal.h"
#include "web/webfeed.h"
#include "web/webserver.h"

#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;
using oxel::testing::HeadlessChromium;
using oxel::testing::PseudoTerminal;

namespace {

// Session needs a MessageBox. This one discards what it is told, so no message can open a window
// and hold up the run.
class NoMessages final : public MessageBox
{
public:
    void showMessage(const QString &, Icon) override {}
};

} // namespace

class TestWebPageHeartbeat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsOneConnectionThroughAMinuteOfSilence()
    {
        if (HeadlessChromium::executable().isEmpty())
            QSKIP(
                "chromium is not installed (Debian package chromium): the page is not checked in a browser");
        QTemporaryDir dir;
        const QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
        PseudoTerminal device;
        QVERIFY(dir.isValid() && device.ok());
        // The temporary QSettings is gone at the end of this statement and writes its value out as
        // it goes. The entry must be in place before selectPort(1), because the port map is read
        // from this file.
        QSettings(settingsPath, QSettings::IniFormat).setValue(QStringLiteral("Ports/1"), device.slavePath());
        QSerialPortAdapter port{[&] {
            const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
            return mapPortsNow(store);
        }};
        QtTextMeasurer measurer;
        NoMessages messages;
        Session session{port, measurer, messages};
        // The board is 16:9, the same proportion as the 800 by 450 browser window further down.
        session.board.setWidth(windowId(), 28800);
        session.board.setHeight(windowId(), 16200);
        session.board.clearTexts();
        session.link.selectPort(1);
        session.composer.composeDisplay(0, session.layouts.captionTexts());
        // The lambdas ask the session at the moment they are called, so the feed never works from
        // a stale layout or decoder state. They refer into the session, which is declared first
        // and therefore destroyed last.
        WebFeed feed{session.board, [&] { return session.composer.composedLayout(); },
                     [&] { return session.decoder.inFrame(); }};
        WebServer server(feed);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        // This is the only frame of the test. Its arrival is awaited here, so the time of the last
        // frame stays fixed for the comparison at the end.
        const oxelsim::EncodedFrame frame = oxelsim::encodeFrame("123456");
        QVERIFY(device.send(reinterpret_cast<const char *>(frame.bytes.data()), frame.bytes.size()));
        QTRY_COMPARE(session.board.frameCount(), quint64(1));

        HeadlessChromium browser;
        QVERIFY2(browser.start(), qPrintable(browser.error()));
        QVERIFY2(
            browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())), QSize(800, 450)),
            qPrintable(browser.error()));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")));
        QCOMPARE(server.viewersTaken(), quint64(1));
        // Installed only once the page is live, or the change to live would be recorded too. It
        // catches a brief drop and recovery that a look at the final state would miss.
        browser.evaluate(QStringLiteral("window.states = [];"
                                        "new MutationObserver(() => states.push(document.body.dataset.state))"
                                        ".observe(document.body, { attributeFilter: ['data-state'] });"));

        // qWait keeps the event loop turning, which the server in this same process needs to send
        // its heartbeats. A plain sleep would silence it.
        QTest::qWait(60'000);

        QCOMPARE(server.viewersTaken(), quint64(1));
        QCOMPARE(server.viewerCount(), 1);
        QCOMPARE(browser.evaluate(QStringLiteral("states.length")).toInt(), 0);
        QCOMPARE(browser.evaluate(QStringLiteral("document.body.dataset.state")).toString(),
                 QStringLiteral("live"));
        const QString stale = QStringLiteral("document.getElementById('stale')");
        QVERIFY(browser.evaluate(stale + QStringLiteral(".checkVisibility()")).toBool());
        // The expected time comes from the board's own record of the frame, in local time to the
        // second, so the page has to name the frame's arrival and not the moment the silence was
        // noticed.
        const QString since =
            QDateTime::fromMSecsSinceEpoch(session.board.lastFrameWallMs()).toString(u"HH:mm:ss");
        QCOMPARE(browser.evaluate(stale + QStringLiteral(".textContent")).toString(),
                 QStringLiteral("Keine neuen Daten vom Gerät seit ") + since);
    }
};

QTEST_MAIN(TestWebPageHeartbeat)
#include "tst_webpage_heartbeat.moc"
