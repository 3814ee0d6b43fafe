// The real oxel-display, started as a venue PC boots it (--unattended, or
// from the desktop) with its port mapped to a link like /dev/serial/by-id/…,
// before the device is there: the link appears later, and the device's
// frames reach the board (read back from the program's own web output)
// within a couple of seconds, without a click.

#include "freeports.h"
#include "pseudoterminal.h"
#include "support/homeenvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using oxel::testing::PseudoTerminal;

namespace {

// Line 1's first cells as the program's web output serves them, or "" while
// it does not answer.
QString lineOne(quint16 webPort)
{
    QNetworkAccessManager network;
    QNetworkReply *reply =
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/board.json").arg(webPort))));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
        return {};
    const QJsonObject board = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    QString text;
    for (const QJsonValue element : board.value(QLatin1String("elements")).toArray()) {
        const QJsonObject e = element.toObject();
        const QString id = e.value(QLatin1String("id")).toString();
        if (id.size() == 5 && id >= QLatin1String("LabA0") && id <= QLatin1String("LabA3"))
            text += e.value(QLatin1String("text")).toString();
    }
    return text;
}

} // namespace

class TestLateDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceThatAppearsAfterTheStartIsRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unattended") << QStringList{QStringLiteral("--unattended")};
        QTest::newRow("as the desktop starts it") << QStringList{};
    }

    void deviceThatAppearsAfterTheStartIsRead()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QList<quint16> ports = oxel::testing::freePorts(1);
        QVERIFY(!ports.isEmpty());
        const QString link = home.filePath(QStringLiteral("usb-Timing_Device_0042-if00-port0"));
        const QString folder = home.filePath(QStringLiteral(".config/OxelPCD"));
        QVERIFY(QDir().mkpath(folder));
        QFile store(QDir(folder).filePath(QStringLiteral("OxelPCD.conf")));
        QVERIFY(store.open(QIODevice::WriteOnly));
        // Port 1, layout 1; port 1 is the link, which is not there yet.
        store.write("[Settings]\ndata20=010\n[Ports]\n1=" + QFile::encodeName(link) +
                    "\n[Web]\nEnabled=true\nPort=" + QByteArray::number(ports[0]) + "\n");
        store.close();

        QProcess program;
        QProcessEnvironment env = oxel::testing::environmentInHome(home.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("oxel.link.debug=true;oxel.link.info=true"));
        program.setProcessEnvironment(env);
        QString said;
        QObject::connect(&program, &QProcess::readyReadStandardError,
                         [&] { said += QString::fromUtf8(program.readAllStandardError()); });
        program.start(QStringLiteral(OXEL_DISPLAY), arguments);
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });

        // Up, tried the port and failed, and tried again.
        QTRY_VERIFY_WITH_TIMEOUT(said.count(QLatin1String("port 1: open failed")) >= 2, 60000);
        QVERIFY2(!said.contains(QLatin1String("message box:")), qPrintable(said));

        // Plugged in: the link appears, and the device sends ten frames a second.
        PseudoTerminal device;
        QVERIFY(device.ok());
        QTimer frames;
        frames.setInterval(100);
        QObject::connect(&frames, &QTimer::timeout, [&] {
            device.send(QByteArray("\x02"
                                   "4711\x03"));
        });
        frames.start();
        QVERIFY(QFile::link(device.slavePath(), link));
        // Tried once a second: on the board a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(lineOne(ports[0]) == QLatin1String("4711"), 5000);
        QVERIFY2(said.contains(QLatin1String("port 1: open now")), qPrintable(said));
        frames.stop();

        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLateDevice)
#include "tst_latedevice.moc"
