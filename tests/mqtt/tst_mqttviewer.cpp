// The exported viewer page as a user's browser meets it: written by
// oxel-display --export-viewer, served by the broker itself (mosquitto's
// http_dir on its WebSockets listener), opened in headless chromium, and
// showing the frame of the program's serial port (a pseudo-terminal) in the
// right cells and colours, the overlay too; opened late on a retained board
// older than its retained cells, it shows the cells.

#include "board/board.h"
#include "framenotation.h"
#include "program.h"
#include "support/headlesschromium.h"
#include "support/mosquittobroker.h"
#include "support/ownhome.h"
#include "support/pseudoterminal.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

using namespace oxel;
using oxel::testing::HeadlessChromium;
using oxel::testing::MosquittoBroker;

namespace {

// Runs the whole path from serial port to browser: bytes sent into a pseudo-terminal are decoded
// by a Program in this process, published to a real broker and read back from the exported page in
// chromium. The broker starts first, because the exported page is given its WebSockets port, and
// the settings are written before the Program is built. The string declared here is handed to
// runInOwnHome by main and names the home directory in which the test places those settings.
QString s_home;

// Writes a colour the way browsers report computed colours, with a blank after each comma, such as
// "rgb(255, 0, 0)", so that both sides can be compared as text.
QString cssColour(Rgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red).arg(c.green).arg(c.blue);
}

// One run of the broker's command-line clients (mosquitto_sub, mosquitto_pub).
QByteArray brokerTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return "failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Builds a JavaScript expression that reads one computed style of the element with the given
// data-id. The property is reached as a member, so it needs the script spelling, backgroundColor
// and not background-color.
QString styleOf(const QString &id, const QString &property)
{
    return QStringLiteral("getComputedStyle(document.querySelector('[data-id=\"%1\"]')).%2")
        .arg(id, property);
}

} // namespace

class TestMqttViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportedPageServedByTheBrokerShowsTheFrame()
    {
        if (MosquittoBroker::executable().isEmpty())
            QSKIP("mosquitto is not installed (tools/prepare.sh installs it)");
        if (HeadlessChromium::executable().isEmpty())
            QSKIP(
                "chromium is not installed (Debian package chromium): the page is not checked in a browser");
        QTemporaryDir site;
        QVERIFY(site.isValid());
        MosquittoBroker::Options options;
        options.websockets = true;
        options.httpDir = site.path();
        MosquittoBroker broker(options);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const QString topic = QStringLiteral("halle/") + QUuid::createUuid().toString(QUuid::WithoutBraces);

        // The files are read as they are asked for: written after the start.
        QProcess exporter;
        exporter.start(QStringLiteral(OXEL_DISPLAY_PROGRAM),
                       {QStringLiteral("--export-viewer"), site.path(), QStringLiteral("--broker-url"),
                        QStringLiteral("ws://127.0.0.1:%1").arg(broker.webSocketPort()),
                        QStringLiteral("--topic"), topic});
        QVERIFY(exporter.waitForFinished(30000));
        QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());
        for (const char *file : {"index.html", "overlay.html", "app.js", "style.css", "mqtt.min.js"})
            QVERIFY2(QFile::exists(QDir(site.path()).filePath(QLatin1String(file))), file);

        testing::PseudoTerminal device;
        QVERIFY(device.ok());
        {
            QSettings settings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("Ports/1"), device.slavePath());
            settings.setValue(QStringLiteral("Mqtt/Enabled"), QStringLiteral("true"));
            settings.setValue(QStringLiteral("Mqtt/Url"),
                              QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));
            settings.setValue(QStringLiteral("Mqtt/Topic"), topic);
        }
        Program program;
        QVERIFY(QTest::qWaitFor(
            [&] { return program.mqttOutput().status().state == MqttStatus::State::Connected; }));
        program.session().link.selectPort(1);
        program.session().layouts.optionClicked(0);
        program.session().composer.fullscreenClicked(program.session().link.portIndex(),
                                                     program.session().layouts.layoutIndex(),
                                                     program.session().layouts.captionTexts());
        const std::vector<std::uint8_t> frame = oxelsim::encodeFrame("47:11").bytes;
        QVERIFY(device.send(reinterpret_cast<const char *>(frame.data()), frame.size()));
        const Board &board = program.session().board;
        QVERIFY(QTest::qWaitFor([&] { return board.frameCount() == 1; }));

        HeadlessChromium browser;
        QVERIFY2(browser.start(), qPrintable(browser.error()));
        for (const char *page : {"index.html", "overlay.html"}) {
            const QUrl url(
                QStringLiteral("http://127.0.0.1:%1/%2").arg(broker.httpPort()).arg(QLatin1String(page)));
            QVERIFY2(browser.open(url, QSize(800, 450)), qPrintable(browser.error()));
            QVERIFY2(
                browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")),
                qPrintable(QStringLiteral("%1 never went live: %2").arg(QLatin1String(page), broker.log())));
            QVERIFY2(browser.waitFor(QStringLiteral(
                         "['LabA0', 'LabB1', 'LabA2', 'LabA3'].map(id => "
                         "document.querySelector(`[data-id=\"${id}\"]`).textContent).join('') === '4:11'")),
                     "the page never showed the frame");
            QCOMPARE(browser.evaluate(styleOf(QStringLiteral("LabA0"), QStringLiteral("color"))).toString(),
                     cssColour(board[cellId(0)].foreColor));
            QCOMPARE(browser.evaluate(styleOf(QStringLiteral("PicD0"), QStringLiteral("backgroundColor")))
                         .toString(),
                     cssColour(board[panelId(0)].backColor));
            QVERIFY(browser
                        .evaluate(
                            QStringLiteral("document.querySelector('[data-id=\"LabA1\"]').checkVisibility()"))
                        .toBool());
        }

        // The retained board as it stands now, for later.
        const QString port = QString::number(broker.port());
        const QByteArray oldBoard = brokerTool(
            QStringLiteral("mosquitto_sub"),
            {QStringLiteral("-p"), port, QStringLiteral("-t"), topic + QStringLiteral("/board"),
             QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("5")});
        QVERIFY2(oldBoard.contains("\"snapshot\""), oldBoard.constData());

        // A frame after the page is open comes as a change.
        const std::vector<std::uint8_t> next = oxelsim::encodeFrame("0815").bytes;
        QVERIFY(device.send(reinterpret_cast<const char *>(next.data()), next.size()));
        QVERIFY2(browser.waitFor(QStringLiteral(
                     "['LabA0', 'LabA1', 'LabA2', 'LabA3'].map(id => "
                     "document.querySelector(`[data-id=\"${id}\"]`).textContent).join('') === '0815'")),
                 "the page never showed the next frame");

        // A page opened while the retained board lags behind the cells (it
        // follows them about once a second): here the board of the first
        // frame put back by hand, once the program's own has gone out. The
        // retained cells over it show the frame as it is.
        QTest::qWait(1500);
        const QByteArray put =
            brokerTool(QStringLiteral("mosquitto_pub"),
                       {QStringLiteral("-p"), port, QStringLiteral("-t"), topic + QStringLiteral("/board"),
                        QStringLiteral("-r"), QStringLiteral("-m"), QString::fromUtf8(oldBoard.trimmed())});
        QVERIFY2(!put.startsWith("failed"), put.constData());
        QVERIFY2(browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/index.html").arg(broker.httpPort())),
                              QSize(800, 450)),
                 qPrintable(browser.error()));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")));
        QVERIFY2(browser.waitFor(QStringLiteral(
                     "['LabA0', 'LabA1', 'LabA2', 'LabA3'].map(id => "
                     "document.querySelector(`[data-id=\"${id}\"]`).textContent).join('') === '0815'")),
                 "the page showed the board's old cells, not the retained cells");
    }
};

// A main of its own replaces the Qt Test macro because the tests have to run inside runInOwnHome,
// which takes s_home along with the arguments.
int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestMqttViewer>(argc, argv, s_home);
}

#include "tst_mqttviewer.moc"
