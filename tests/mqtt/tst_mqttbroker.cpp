// The broker output against a real broker (Debian's mosquitto, started by
// the test on free loopback ports): the frames of a pseudo-terminal on every
// topic in the documented shapes, what a late subscriber gets, "offline"
// after the program is killed, a broker restart, a broker that stalls, two
// bridged brokers; MQTT 5 and 3.1.1 against mosquitto and aedes (a second
// implementation, 3.1.1 only), a session taken over, retained messages
// cleared, and the cause of each failure told, TLS included (a CA and
// certificates made with openssl at test time).

#include "board/board.h"
#include "framenotation.h"
#include "mqtt/boardpublisher.h"
#include "mqtt/mqttclient.h"
#include "mqtt/mqttoutput.h"
#include "program.h"
#include "support/aedesbroker.h"
#include "support/homeenvironment.h"
#include "support/logcapture.h"
#include "support/mosquittobroker.h"
#include "support/mqttsubscriber.h"
#include "support/ownhome.h"
#include "support/pseudoterminal.h"
#include "web/webfeed.h"
#include "webmenu/brokermenu.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <QMenu>

#include <algorithm>
#include <csignal>

using namespace oxel;
using oxel::testing::AedesBroker;
using oxel::testing::MosquittoBroker;
using oxel::testing::MqttSubscriber;
using oxel::testing::PseudoTerminal;

namespace {

QString s_home;

// A new topic for each call keeps tests and rows apart. The prefix has five characters, and
// writeSettings() and settingsFor() count on that when they cut the client id out with mid(5, 20).
QString uniqueTopic()
{
    return QStringLiteral("test/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A payload that is empty or no JSON object gives an empty object. The waits below can therefore
// look into a topic before its first message has come.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

QString cellText(const QJsonObject &message, const QString &id)
{
    for (const QJsonValue v : message.value(QLatin1String("elements")).toArray())
        if (v.toObject().value(QLatin1String("id")).toString() == id)
            return v.toObject().value(QLatin1String("text")).toString();
    return QStringLiteral("<none>");
}

// Reads the first four cells, not the whole line: a frame "100200" comes out as "1002".
QString firstLine(const QJsonObject &message)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += cellText(message, QStringLiteral("LabA%1").arg(i));
    return text;
}

// QSettings writes the file at the latest in its destructor, so it is complete when this returns
// and a program started afterwards reads all of it. Without a device no port is entered.
void writeSettings(const QString &file, quint16 port, const QString &topic, const QString &device)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Mqtt/Enabled"), QStringLiteral("true"));
    settings.setValue(QStringLiteral("Mqtt/Url"), QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
    settings.setValue(QStringLiteral("Mqtt/Topic"), topic);
    settings.setValue(QStringLiteral("Mqtt/ClientId"), topic.mid(5, 20));
    if (!device.isEmpty())
        settings.setValue(QStringLiteral("Ports/1"), device);
}

MqttSettings settingsFor(quint16 port, const QString &topic)
{
    MqttSettings s;
    s.enabled = true;
    s.url = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    s.topic = topic;
    s.clientId = topic.mid(5, 20);
    return s;
}

bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << program << arguments << p.readAll();
        return false;
    }
    return true;
}

// A CA of the test's own and server certificates signed by it (for
// 127.0.0.1, for another name, one expired), another CA that signed
// nothing, a password file and an ACL: everything in the test's folder.
struct BrokerSecrets
{
    QTemporaryDir dir;
    bool ok = false;

    QString path(const QString &name) const { return dir.filePath(name); }

    bool makeCa(const QString &name)
    {
        return run(QStringLiteral("openssl"),
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", name + ".key", "-out", name + ".crt", "-days", "2", "-subj", "/CN=" + name},
                   dir.path());
    }
    bool write(const QString &name, const QByteArray &text) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
    // An expired one is signed by `openssl ca`, which takes its dates as given:
    // OpenSSL 3.5's `x509 -days -1` refuses an end before the start.
    bool makeServer(const QString &name, const QString &altName, bool expired = false)
    {
        if (!write(name + ".ext", ("subjectAltName=" + altName + "\n").toUtf8()) ||
            !run(QStringLiteral("openssl"),
                 {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
                 dir.path()))
            return false;
        if (!expired)
            return run(QStringLiteral("openssl"),
                       {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile", name + ".ext"},
                       dir.path());
        return write(QStringLiteral("index.txt"), {}) &&
               write(QStringLiteral("ca.cnf"), "[ca]\ndefault_ca = test\n"
                                               "[test]\ncertificate = ca.crt\nprivate_key = ca.key\n"
                                               "database = index.txt\nnew_certs_dir = .\nrand_serial = yes\n"
                                               "default_md = sha256\npolicy = any\n"
                                               "[any]\ncommonName = supplied\n") &&
               run(QStringLiteral("openssl"),
                   {"ca", "-batch", "-config", "ca.cnf", "-in", name + ".csr", "-out", name + ".crt",
                    "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-extfile",
                    name + ".ext"},
                   dir.path());
    }

    BrokerSecrets()
    {
        QFile acl(path(QStringLiteral("acl")));
        ok = dir.isValid() && makeCa(QStringLiteral("ca")) && makeCa(QStringLiteral("otherca")) &&
             makeServer(QStringLiteral("good"), QStringLiteral("IP:127.0.0.1")) &&
             makeServer(QStringLiteral("elsewhere"), QStringLiteral("DNS:other.example")) &&
             makeServer(QStringLiteral("expired"), QStringLiteral("IP:127.0.0.1"), true) &&
             run(QStringLiteral("mosquitto_passwd"), {"-c", "-b", "passwd", "writer", "richtig"},
                 dir.path()) &&
             run(QStringLiteral("mosquitto_passwd"), {"-b", "passwd", "reader", "richtig"}, dir.path()) &&
             acl.open(QIODevice::WriteOnly) &&
             acl.write("user writer\ntopic readwrite #\nuser reader\ntopic read #\n") > 0;
    }
};

// A frame as the decoder's end of frame leaves it, written straight to the board.
void writeFrame(Board &board, const QString &digits)
{
    // Cells beyond the given digits keep their old caption. The frames of one test should
    // therefore be equally long, as "1111", "2222" and "3333" are.
    for (int i = 0; i < digits.size(); ++i)
        board.setCaption(cellId(i), digits.mid(i, 1));
    // After the captions, so that the counted frame holds all of them. Each call counts exactly
    // one frame, which the stalled broker's test compares with its own count.
    board.frameCompleted();
}

// The broker of a case that runs against both: a mosquitto of the test's
// own, or an aedes (MQTT 3.1.1 only).
struct EitherBroker
{
    explicit EitherBroker(bool useAedes)
        : useAedes(useAedes)
    {
    }
    bool start() { return useAedes ? aedes.start() : mosquitto.start(); }
    const QString &error() const { return useAedes ? aedes.error() : mosquitto.error(); }
    quint16 port() const { return useAedes ? aedes.port() : mosquitto.port(); }

    bool useAedes;
    MosquittoBroker mosquitto;
    AedesBroker aedes;
};

} // namespace

class TestMqttBroker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A skip here skips all tests of the class. An unavailable client is a failure instead,
    // checked only once a broker is known to be installed.
    void initTestCase()
    {
        if (MosquittoBroker::executable().isEmpty())
            QSKIP("mosquitto is not installed (tools/prepare.sh installs it)");
        QVERIFY(MqttClient::available());
    }

    void framesReachEveryTopicAndLateSubscribersGetTheBoard()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        PseudoTerminal device;
        QVERIFY(device.ok());
        const QString topic = uniqueTopic();
        writeSettings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), broker.port(),
                      topic, device.slavePath());
        MqttSubscriber early(broker.port(), {topic + QStringLiteral("/#")});
        QVERIFY(early.start());

        Program program;
        BrokerMenu *menu = &program.brokerMenu();
        QVERIFY(menu->enabledAction()->isChecked());
        QVERIFY2(QTest::qWaitFor(
                     [&] { return program.mqttOutput().status().state == MqttStatus::State::Connected; }),
                 qPrintable(program.mqttOutput().statusText()));
        QCOMPARE(menu->statusAction()->text(),
                 QStringLiteral("Broker: Verbunden mit 127.0.0.1:%1").arg(broker.port()));
        QVERIFY(early.waitForPayload(topic + QStringLiteral("/status"), "online"));

        program.session().link.selectPort(1);
        program.session().layouts.optionClicked(0);
        program.session().composer.fullscreenClicked(program.session().link.portIndex(),
                                                     program.session().layouts.layoutIndex(),
                                                     program.session().layouts.captionTexts());
        const std::vector<std::uint8_t> frame = oxelsim::encodeFrame("12:34.56").bytes;
        QVERIFY(device.send(reinterpret_cast<const char *>(frame.data()), frame.size()));
        QVERIFY(early.waitForPayload(topic + QStringLiteral("/lines/1"), "12:34.56"));
        // Each cell's object at once; the board follows the cells within a second.
        QCOMPARE(json(early.last(topic + QStringLiteral("/cells/LabA0"))).value(QLatin1String("text")),
                 QLatin1String("1"));
        QCOMPARE(json(early.last(topic + QStringLiteral("/cells/LabB1"))).value(QLatin1String("text")),
                 QLatin1String(":"));
        QVERIFY(early.waitFor(
            [&] { return firstLine(json(early.last(topic + QStringLiteral("/board")))) == "1234"; }));
        const QJsonObject board = json(early.last(topic + QStringLiteral("/board")));
        QCOMPARE(board.value(QLatin1String("type")).toString(), QStringLiteral("snapshot"));
        QCOMPARE(board.value(QLatin1String("elements")).toArray().size(), Board::ElementCount - 1);
        QCOMPARE(firstLine(board), QStringLiteral("1234"));
        QCOMPARE(cellText(board, QStringLiteral("LabB1")), QStringLiteral(":"));
        QCOMPARE(cellText(board, QStringLiteral("LabB3")), QStringLiteral("."));
        QCOMPARE(board.value(QLatin1String("layout")).toInt(), 0);
        QVERIFY(early.waitFor(
            [&] { return firstLine(json(early.last(topic + QStringLiteral("/changes")))) == "1234"; }));
        QCOMPARE(early.last(topic + QStringLiteral("/lines/2")), QByteArray());

        // A flood: at most one change per end of frame, in order, the last one kept.
        QByteArray flood;
        for (int i = 1; i <= 200; ++i)
            flood += '\x02' + QByteArray::number(100000 + i) + '\x03';
        QVERIFY(device.send(flood));
        QVERIFY(early.waitForPayload(topic + QStringLiteral("/lines/1"), "100200"));
        QVERIFY(early.waitFor(
            [&] { return firstLine(json(early.last(topic + QStringLiteral("/board")))) == "1002"; }));
        qint64 lastFrames = -1;
        int changes = 0;
        for (const MqttSubscriber::Message &m : early.on(topic + QStringLiteral("/changes"))) {
            const QJsonObject message = json(m.payload);
            QVERIFY(!m.retained);
            QVERIFY(message.value(QLatin1String("type")) == QLatin1String("change") ||
                    message.value(QLatin1String("type")) == QLatin1String("snapshot"));
            const qint64 frames = message.value(QLatin1String("frames")).toInteger();
            QVERIFY2(frames >= lastFrames, "changes went out of order");
            lastFrames = frames;
            ++changes;
        }
        QCOMPARE(lastFrames, qint64(201));
        QVERIFY2(changes <= 201 + 3, qPrintable(QString::number(changes)));

        // A subscriber that comes late gets board, lines and status at once.
        MqttSubscriber late(broker.port(), {topic + QStringLiteral("/#")});
        QVERIFY(late.start());
        QVERIFY(late.waitFor([&] { return late.on(topic + QStringLiteral("/lines/1")).size() == 1; }));
        QVERIFY(late.waitFor([&] { return !late.on(topic + QStringLiteral("/board")).isEmpty(); }));
        QVERIFY(late.on(topic + QStringLiteral("/board")).first().retained);
        QCOMPARE(firstLine(json(late.on(topic + QStringLiteral("/board")).first().payload)),
                 QStringLiteral("1002"));
        QCOMPARE(late.last(topic + QStringLiteral("/status")), QByteArray("online"));
        QCOMPARE(late.on(topic + QStringLiteral("/lines/1")).first().payload, QByteArray("100200"));
        QVERIFY(late.on(topic + QStringLiteral("/changes")).isEmpty());

        // Off from the menu: subscribers read "offline".
        menu->enabledAction()->trigger();
        QCOMPARE(program.mqttOutput().status().state, MqttStatus::State::Off);
        QCOMPARE(menu->statusAction()->text(), QStringLiteral("Broker: Aus"));
        QVERIFY(early.waitForPayload(topic + QStringLiteral("/status"), "offline"));
    }

    void screenIsRetained()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        PseudoTerminal device;
        QVERIFY(device.ok());
        const QString topic = uniqueTopic();
        writeSettings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), broker.port(),
                      topic, device.slavePath());
        MqttSubscriber early(broker.port(), {topic + QStringLiteral("/screen")});
        QVERIFY(early.start());
        Program program;
        QVERIFY(early.waitForPayload(topic + QStringLiteral("/screen"), "board"));
        program.intermission().show(Shown::Clock, QStringLiteral("Test"));
        QVERIFY(early.waitForPayload(topic + QStringLiteral("/screen"), "clock"));
        // Told once per switch, not once per message.
        program.intermission().setMessage(QStringLiteral("Pause"), QStringLiteral("Test"));
        QTest::qWait(300);
        QCOMPARE(early.on(topic + QStringLiteral("/screen")).size(), 2);
        MqttSubscriber late(broker.port(), {topic + QStringLiteral("/screen")});
        QVERIFY(late.start());
        QVERIFY(late.waitForPayload(topic + QStringLiteral("/screen"), "clock"));
        QVERIFY(late.on(topic + QStringLiteral("/screen")).first().retained);
    }

    void killedProgramReadsOffline()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString topic = uniqueTopic();
        writeSettings(home.filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), broker.port(), topic,
                      {});
        MqttSubscriber subscriber(broker.port(), {topic + QStringLiteral("/status")});
        QVERIFY(subscriber.start());

        QProcess program;
        QProcessEnvironment env = oxel::testing::environmentInHome(home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(OXEL_DISPLAY_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QVERIFY2(subscriber.waitForPayload(topic + QStringLiteral("/status"), "online", 30000),
                 program.readAllStandardError().constData());
        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished());
        QVERIFY(subscriber.waitForPayload(topic + QStringLiteral("/status"), "offline"));
    }

    void brokerRestartGetsTheLatestBoardFirst()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const QString topic = uniqueTopic();
        Board board;
        board.clearTexts();
        MqttOutput output(board, {}, {});
        output.setSettings(settingsFor(broker.port(), topic));
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Connected; }));
        writeFrame(board, QStringLiteral("1111"));
        {
            MqttSubscriber subscriber(broker.port(), {topic + QStringLiteral("/lines/1")});
            QVERIFY(subscriber.start());
            QVERIFY(subscriber.waitForPayload(topic + QStringLiteral("/lines/1"), "1111"));
        }

        broker.stop();
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Failed; }));
        // The broker said goodbye (MQTT 5's DISCONNECT): it closed, nothing broke.
        QCOMPARE(output.status().failure, MqttStatus::Failure::Closed);
        QVERIFY(output.statusText().endsWith(QStringLiteral("Neuer Versuch folgt.")));
        // Frames while the broker is gone: only the latest is kept.
        writeFrame(board, QStringLiteral("2222"));
        writeFrame(board, QStringLiteral("3333"));
        QTest::qWait(50);

        // Without persistence the new broker knows nothing: the program
        // brings the latest board back.
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QVERIFY(
            QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Connected; }, 20000));
        MqttSubscriber subscriber(broker.port(), {topic + QStringLiteral("/#")});
        QVERIFY(subscriber.start());
        QVERIFY(subscriber.waitForPayload(topic + QStringLiteral("/lines/1"), "3333"));
        QCOMPARE(firstLine(json(subscriber.last(topic + QStringLiteral("/board")))), QStringLiteral("3333"));
        QCOMPARE(subscriber.last(topic + QStringLiteral("/status")), QByteArray("online"));
    }

    void refusalsAreToldAndRetried_data()
    {
        QTest::addColumn<bool>("brokerRuns");
        QTest::addColumn<MqttStatus::Failure>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody listens")
            << false << MqttStatus::Failure::Refused
            << "Der Broker 127.0.0.1:%1 nimmt keine Verbindung an. Neuer Versuch folgt.";
        QTest::newRow("broker wants a user")
            << true << MqttStatus::Failure::NotAuthorized
            << "Der Broker 127.0.0.1:%1 verweigert die Anmeldung (nicht berechtigt; Username und Password "
               "prüfen). Neuer Versuch folgt.";
    }

    void refusalsAreToldAndRetried()
    {
        QFETCH(bool, brokerRuns);
        QFETCH(MqttStatus::Failure, failure);
        QFETCH(QString, text);
        MosquittoBroker::Options options;
        // Matters only in the row that starts the broker: settingsFor() gives no user, so the
        // broker turns the client away.
        options.extraConfig = QStringLiteral("allow_anonymous false\n");
        MosquittoBroker broker(options);
        quint16 port = MosquittoBroker::freePort();
        if (brokerRuns) {
            QVERIFY2(broker.start(), qPrintable(broker.error()));
            port = broker.port();
        }
        Board board;
        MqttOutput output(board, {}, {});
        // Before setSettings(), or the first changes would be missed and the count of four below
        // would need a further try.
        QSignalSpy changes(&output, &MqttOutput::changed);
        output.setSettings(settingsFor(port, uniqueTopic()));
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Failed; }));
        QCOMPARE(output.status().failure, failure);
        QCOMPARE(output.statusText(), text.arg(port));
        // Tried again by itself: connecting, then the same failure.
        const auto failedAgain = [&] {
            // Connecting and Failed make two changes for each try, so four mean the second try has
            // failed too. The state alone would not do: it is Failed already after the first.
            return changes.count() >= 4 && output.status().state == MqttStatus::State::Failed;
        };
        QVERIFY(QTest::qWaitFor(failedAgain, 10000));
    }

    // MQTT 5 where the broker speaks it, 3.1.1 where it does not (aedes) or
    // where asked: the board goes out either way, and "offline" follows
    // when the program leaves.
    void protocolsAgainstBothBrokers_data()
    {
        QTest::addColumn<bool>("aedes");
        QTest::addColumn<MqttSettings::Protocol>("protocol");
        QTest::addColumn<int>("version"); // as connected, or 0: refused
        using P = MqttSettings::Protocol;
        QTest::newRow("mosquitto, auto") << false << P::Auto << 5;
        QTest::newRow("mosquitto, 3.1.1") << false << P::V311 << 4;
        QTest::newRow("aedes, auto falls back") << true << P::Auto << 4;
        QTest::newRow("aedes, 3.1.1") << true << P::V311 << 4;
        QTest::newRow("aedes, 5 only") << true << P::V5 << 0;
    }

    void protocolsAgainstBothBrokers()
    {
        QFETCH(bool, aedes);
        QFETCH(MqttSettings::Protocol, protocol);
        QFETCH(int, version);
        if (aedes && !AedesBroker::available())
            QSKIP("aedes is not installed (tests/support/aedes/install.sh)");
        EitherBroker broker(aedes);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const quint16 port = broker.port();
        const QString topic = uniqueTopic();
        MqttSubscriber subscriber(port, {topic + QStringLiteral("/#")});
        QVERIFY(subscriber.start());

        oxel::testing::LogCapture log({QStringLiteral("oxel.mqtt")});
        Board board;
        board.clearTexts();
        auto output = std::make_unique<MqttOutput>(board, std::function<int()>{}, std::function<bool()>{});
        MqttSettings settings = settingsFor(port, topic);
        settings.protocol = protocol;
        output->setSettings(settings);
        if (!version) {
            QVERIFY(QTest::qWaitFor([&] { return output->status().state == MqttStatus::State::Failed; }));
            QCOMPARE(output->status().failure, MqttStatus::Failure::ProtocolRefused);
            QCOMPARE(output->statusText(), QStringLiteral("Der Broker 127.0.0.1:%1 lehnt MQTT 5 ab (Eintrag "
                                                          "Protocol prüfen). Neuer Versuch folgt.")
                                               .arg(port));
            return;
        }
        QVERIFY2(QTest::qWaitFor([&] { return output->status().state == MqttStatus::State::Connected; }),
                 qPrintable(output->statusText()));
        QCOMPARE(output->client()->counters().protocolVersion, version);
        writeFrame(board, QStringLiteral("5678"));
        QVERIFY(subscriber.waitForPayload(topic + QStringLiteral("/lines/1"), "5678"));
        QVERIFY(subscriber.waitFor(
            [&] { return firstLine(json(subscriber.last(topic + QStringLiteral("/board")))) == "5678"; }));
        QCOMPARE(output->client()->counters().connections, quint64(1));
        if (aedes && protocol == MqttSettings::Protocol::Auto) {
            // A restarted broker is spoken to in 3.1.1 at once: the fallback
            // is remembered for the client's retries.
            broker.aedes.stop();
            QVERIFY(QTest::qWaitFor([&] { return output->status().state == MqttStatus::State::Failed; }));
            QVERIFY2(broker.aedes.start(), qPrintable(broker.aedes.error()));
            QVERIFY(QTest::qWaitFor([&] { return output->client()->counters().connections == 2; }, 20000));
            QCOMPARE(output->client()->counters().protocolVersion, 4);
            const QStringList fallbacks =
                log.texts(QtInfoMsg, QStringLiteral("oxel.mqtt")).filter("refuses MQTT 5");
            QCOMPARE(fallbacks.size(), 1);
            // The board again, once the subscriber is back as well.
            QVERIFY(subscriber.waitFor(
                [&] { return subscriber.on(topic + QStringLiteral("/lines/1")).size() >= 2; }, 20000));
        }
        output.reset();
        QVERIFY(subscriber.waitForPayload(topic + QStringLiteral("/status"), "offline"));
        // A late subscriber finds the board and "offline" retained.
        MqttSubscriber late(port, {topic + QStringLiteral("/#")});
        QVERIFY(late.start());
        QVERIFY(late.waitForPayload(topic + QStringLiteral("/status"), "offline"));
        QVERIFY(late.waitForPayload(topic + QStringLiteral("/lines/1"), "5678"));
    }

    // Two programs with one client id: the one pushed off says why and stays
    // away long enough for the other to keep its connection.
    void sessionTakenOverIsToldAndWaitedOut_data()
    {
        QTest::addColumn<bool>("aedes");
        QTest::newRow("mosquitto, MQTT 5 says so") << false;
        QTest::newRow("aedes, 3.1.1 closes without a word") << true;
    }

    void sessionTakenOverIsToldAndWaitedOut()
    {
        QFETCH(bool, aedes);
        if (aedes && !AedesBroker::available())
            QSKIP("aedes is not installed (tests/support/aedes/install.sh)");
        EitherBroker broker(aedes);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const quint16 port = broker.port();
        const QString topic = uniqueTopic();
        Board board;
        MqttOutput first(board, {}, {});
        MqttOutput second(board, {}, {});
        first.setSettings(settingsFor(port, topic));
        QVERIFY(QTest::qWaitFor([&] { return first.status().state == MqttStatus::State::Connected; }));
        second.setSettings(settingsFor(port, topic));
        const auto toldTakenOver = [](const MqttOutput &o) {
            return o.status().failure == MqttStatus::Failure::SessionTakenOver ||
                   o.status().failure == MqttStatus::Failure::SessionTakenOverLikely;
        };
        QVERIFY2(QTest::qWaitFor([&] { return toldTakenOver(first) || toldTakenOver(second); }, 30000),
                 qPrintable(first.statusText() + QLatin1Char('\n') + second.statusText()));
        MqttOutput &pushedOff = toldTakenOver(first) ? first : second;
        MqttOutput &stays = toldTakenOver(first) ? second : first;
        // mosquitto 2.0.11 (Debian 12) drops the pushed-off client without the reason
        // code that 2.0.21 (Debian 13) sends: the text then says "likely", naming the id too.
        QVERIFY2(pushedOff.statusText().contains(QStringLiteral("Client-ID")) &&
                     pushedOff.statusText().contains(QStringLiteral("(ClientId prüfen)")),
                 qPrintable(pushedOff.statusText()));
        QVERIFY(pushedOff.statusText().endsWith(QStringLiteral("Neuer Versuch folgt.")));
        // The one that stays keeps its connection while the other waits.
        QVERIFY(QTest::qWaitFor([&] { return stays.status().state == MqttStatus::State::Connected; }, 10000));
        const quint64 connections = stays.client()->counters().connections;
        QTest::qWait(3000);
        QCOMPARE(stays.status().state, MqttStatus::State::Connected);
        QCOMPARE(stays.client()->counters().connections, connections);
        QVERIFY(toldTakenOver(pushedOff));
    }

    // After a run with retain on, a run with it off leaves nothing of the
    // earlier one for late subscribers: no stale board, lines or "offline".
    void retainOffClearsWhatAnEarlierRunRetained_data()
    {
        QTest::addColumn<bool>("aedes");
        QTest::newRow("mosquitto") << false;
        QTest::newRow("aedes") << true;
    }

    void retainOffClearsWhatAnEarlierRunRetained()
    {
        QFETCH(bool, aedes);
        if (aedes && !AedesBroker::available())
            QSKIP("aedes is not installed (tests/support/aedes/install.sh)");
        EitherBroker broker(aedes);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const quint16 port = broker.port();
        const QString topic = uniqueTopic();
        Board board;
        board.clearTexts();
        MqttSettings settings = settingsFor(port, topic);
        {
            MqttOutput retaining(board, {}, {});
            retaining.setSettings(settings);
            writeFrame(board, QStringLiteral("9999"));
            MqttSubscriber watcher(port, {topic + QStringLiteral("/#")});
            QVERIFY(watcher.start());
            QVERIFY(watcher.waitForPayload(topic + QStringLiteral("/lines/1"), "9999"));
        }
        {
            MqttSubscriber before(port, {topic + QStringLiteral("/#")});
            QVERIFY(before.start());
            QVERIFY(before.waitForPayload(topic + QStringLiteral("/status"), "offline"));
        }
        settings.retain = false;
        MqttOutput output(board, {}, {});
        output.setSettings(settings);
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Connected; }));
        writeFrame(board, QStringLiteral("1212"));
        MqttSubscriber live(port, {topic + QStringLiteral("/#")});
        QVERIFY(live.start());
        writeFrame(board, QStringLiteral("3434"));
        QVERIFY(live.waitForPayload(topic + QStringLiteral("/lines/1"), "3434"));
        MqttSubscriber late(port, {topic + QStringLiteral("/#")});
        QVERIFY(late.start());
        QTest::qWait(500);
        for (const MqttSubscriber::Message &m : late.messages())
            QVERIFY2(!m.retained, qPrintable(m.topic + QLatin1Char(' ') + QString::fromUtf8(m.payload)));
    }

    // A password written into the address is refused and never shown or logged.
    void credentialsInTheUrlAreRefusedUnseen()
    {
        Board board;
        MqttOutput output(board, {}, {});
        QMenu menu;
        BrokerMenu brokerMenu(menu, output);
        oxel::testing::LogCapture log({QStringLiteral("oxel.mqtt")});
        MqttSettings settings = settingsFor(MosquittoBroker::freePort(), uniqueTopic());
        settings.url = QStringLiteral("mqtt://oxel:Ge-heim%40@127.0.0.1:1883");
        output.setSettings(settings);
        QCOMPARE(output.status().failure, MqttStatus::Failure::CredentialsInUrl);
        QVERIFY(!output.client());
        const QString shown = brokerMenu.statusAction()->text() + brokerMenu.enabledAction()->toolTip() +
                              log.texts(QtWarningMsg, QStringLiteral("oxel.mqtt")).join(QLatin1Char('\n'));
        QVERIFY2(!shown.contains(QStringLiteral("heim")) && !shown.contains(QStringLiteral("oxel:")),
                 qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("mqtt://127.0.0.1:1883")));
        QVERIFY(shown.contains(QStringLiteral("Username und Password")));
    }

    // Each failure names its cause, in German, without the library's English.
    void failuresNameTheirCause_data()
    {
        QTest::addColumn<QString>("listener"); // plain, tls, elsewhere, expired; aedes; http
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<MqttSettings::Protocol>("protocol");
        QTest::addColumn<MqttStatus::State>("state");
        QTest::addColumn<MqttStatus::Failure>("failure");
        using F = MqttStatus::Failure;
        using S = MqttStatus::State;
        using P = MqttSettings::Protocol;
        const QString w = QStringLiteral("writer");
        const QString ok = QStringLiteral("richtig");
        QTest::newRow("tls, the right CA")
            << "tls" << true << "ca.crt" << w << ok << P::Auto << S::Connected << F::None;
        QTest::newRow("tls, unknown CA")
            << "tls" << true << "otherca.crt" << w << ok << P::Auto << S::Failed << F::TlsUnknownCa;
        QTest::newRow("tls, the system's CAs")
            << "tls" << true << "" << w << ok << P::Auto << S::Failed << F::TlsUnknownCa;
        QTest::newRow("tls, another host's certificate")
            << "elsewhere" << true << "ca.crt" << w << ok << P::Auto << S::Failed << F::TlsHostMismatch;
        QTest::newRow("tls, expired")
            << "expired" << true << "ca.crt" << w << ok << P::Auto << S::Failed << F::TlsExpired;
        QTest::newRow("tls to a plain port")
            << "plain" << true << "ca.crt" << w << ok << P::Auto << S::Failed << F::TlsNotSpoken;
        QTest::newRow("plain to a tls port")
            << "tls" << false << "" << w << ok << P::Auto << S::Failed << F::ClosedPlainOnTls;
        QTest::newRow("ca file missing")
            << "tls" << true << "missing.crt" << w << ok << P::Auto << S::Failed << F::CaFileUnreadable;
        QTest::newRow("ca file is a folder")
            << "tls" << true << "." << w << ok << P::Auto << S::Failed << F::CaFileUnreadable;
        // mosquitto answers a wrong password with "not authorized" (0x87 / 5).
        QTest::newRow("wrong password, 5")
            << "plain" << false << "" << w << "falsch" << P::Auto << S::Failed << F::NotAuthorized;
        QTest::newRow("wrong password, 3.1.1")
            << "plain" << false << "" << w << "falsch" << P::V311 << S::Failed << F::NotAuthorized;
        QTest::newRow("no user, 5") << "plain" << false << ""
                                    << ""
                                    << "" << P::Auto << S::Failed << F::NotAuthorized;
        QTest::newRow("no user, 3.1.1") << "plain" << false << ""
                                        << ""
                                        << "" << P::V311 << S::Failed << F::NotAuthorized;
        QTest::newRow("may read, not publish")
            << "plain" << false << ""
            << "reader" << ok << P::Auto << S::Connected << F::PublishDenied;
        QTest::newRow("a web server, not a broker")
            << "http" << false << "" << w << ok << P::V311 << S::Failed << F::NotMqtt;
        QTest::newRow("aedes, wrong password")
            << "aedes" << false << "" << w << "falsch" << P::Auto << S::Failed << F::BadCredentials;
        QTest::newRow("aedes, no user") << "aedes" << false << ""
                                        << ""
                                        << "" << P::Auto << S::Failed << F::NotAuthorized;
        QTest::newRow("aedes, the right password")
            << "aedes" << false << "" << w << ok << P::Auto << S::Connected << F::None;
    }

    void failuresNameTheirCause()
    {
        QFETCH(QString, listener);
        QFETCH(bool, tls);
        QFETCH(QString, caFile);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(MqttSettings::Protocol, protocol);
        QFETCH(MqttStatus::State, state);
        QFETCH(MqttStatus::Failure, failure);
        // One broker for the whole table, with a listener per kind.
        if (!m_secrets)
            m_secrets = std::make_unique<BrokerSecrets>();
        const BrokerSecrets &secrets = *m_secrets;
        QVERIFY(secrets.ok);
        if (m_tlsPorts.isEmpty())
            m_tlsPorts = oxel::testing::freePorts(3);
        const QList<quint16> &ports = m_tlsPorts;
        std::unique_ptr<MosquittoBroker> &broker = m_authBroker;
        if (!broker) {
            QString config = QStringLiteral("allow_anonymous false\npassword_file %1\nacl_file %2\n")
                                 .arg(secrets.path("passwd"), secrets.path("acl"));
            const QStringList names{"good", "elsewhere", "expired"};
            for (int i = 0; i < 3; ++i)
                config += QStringLiteral("listener %1 127.0.0.1\ncertfile %2.crt\nkeyfile %2.key\n")
                              .arg(ports[i])
                              .arg(secrets.path(names[i]));
            broker = std::make_unique<MosquittoBroker>(MosquittoBroker::Options{false, {}, config});
            QVERIFY2(broker->start(), qPrintable(broker->error()));
        }
        std::unique_ptr<AedesBroker> &aedes = m_authAedes;
        if (listener == "aedes" && !aedes) {
            if (!AedesBroker::available())
                QSKIP("aedes is not installed (tests/support/aedes/install.sh)");
            aedes = std::make_unique<AedesBroker>(QStringLiteral("writer:richtig"));
            QVERIFY2(aedes->start(), qPrintable(aedes->error()));
        }
        // Something else on the port: a web server's answer to anything.
        QTcpServer web;
        QVERIFY(web.listen(QHostAddress::LocalHost, 0));
        connect(&web, &QTcpServer::newConnection, &web, [&web] {
            QTcpSocket *socket = web.nextPendingConnection();
            socket->write(
                "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                "<html><head><title>400 Bad Request</title></head><body>Bad Request</body></html>\r\n");
            socket->disconnectFromHost();
        });
        const quint16 port = listener == "http"        ? web.serverPort()
                             : listener == "aedes"     ? aedes->port()
                             : listener == "plain"     ? broker->port()
                             : listener == "tls"       ? ports[0]
                             : listener == "elsewhere" ? ports[1]
                                                       : ports[2];
        Board board;
        MqttOutput output(board, {}, {});
        MqttSettings settings = settingsFor(port, uniqueTopic());
        settings.url = QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "mqtts" : "mqtt").arg(port);
        settings.caFile = caFile.isEmpty() ? QString() : secrets.path(caFile);
        settings.username = user;
        settings.password = password;
        settings.protocol = protocol;
        oxel::testing::LogCapture log({QStringLiteral("oxel.mqtt")});
        output.setSettings(settings);
        const auto settled = [&] {
            return output.status().state == state &&
                   (state != MqttStatus::State::Connected || output.status().failure == failure);
        };
        QVERIFY2(QTest::qWaitFor(settled, 15000), qPrintable(output.statusText()));
        QVERIFY2(output.status().failure == failure,
                 qPrintable(output.statusText() + output.status().detail));
        const QString text = output.statusText();
        for (const char *english :
             {"Success", "error", "Error", "Invalid", "TLS error", "nimmt keine Verbindung"})
            QVERIFY2(!text.contains(QLatin1String(english)), qPrintable(text));
        for (const QString &line : log.texts(QtWarningMsg, QStringLiteral("oxel.mqtt")))
            QVERIFY2(!line.contains(QLatin1String("error")) && !line.contains(QLatin1String("Success")),
                     qPrintable(line));
        if (failure == MqttStatus::Failure::CaFileUnreadable)
            QVERIFY2(text.contains(settings.caFile), qPrintable(text));
    }

    void stalledBrokerNeverHoldsTheDisplay_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("accepts and never answers") << false;
        QTest::newRow("answers, then stops reading") << true;
    }

    void stalledBrokerNeverHoldsTheDisplay()
    {
        QFETCH(bool, answers);
        // The kernel takes the connection; nothing behind it reads (or,
        // after the broker's answer, reads no more).
        QTcpServer stalled;
        QVERIFY(stalled.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket *> taken;
        connect(&stalled, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = stalled.nextPendingConnection();
            socket->setReadBufferSize(1);
            taken.append(socket);
            if (answers)
                socket->write(QByteArray("\x20\x03\x00\x00\x00", 5));
        });

        MqttConnection connection;
        connection.broker = *parseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:%1").arg(stalled.serverPort()));
        connection.topics = MqttTopics::under(uniqueTopic());
        connection.clientId = QStringLiteral("stalled");
        connection.answerTimeout = std::chrono::milliseconds(300);
        // The fake broker answers no ping: the connection must outlast the
        // filling of its buffers, however slow a loaded machine makes it.
        connection.keepAlive = std::chrono::seconds(60);
        auto client = std::make_unique<MqttClient>(connection);
        client->start();

        Board board;
        board.clearTexts();
        WebFeed feed(board, {}, {});
        feed.addConsumer(client->consumer());
        // Frames keep coming and keep reaching the board. Once the
        // connection's buffers are full nothing more leaves: each new state
        // replaces the one waiting, nothing queues up behind it.
        quint64 frames = 0;
        quint64 lastPublished = ~quint64(0);
        int unchanged = 0;
        // A caption changes with every frame too, so every state sends the
        // whole retained board and the buffers fill within seconds (before
        // the broker's missing ping answers end the connection).
        const auto nothingMoreLeaves = [&] {
            for (int i = 0; i < 20; ++i) {
                board.setCaption(captionId(0), QString::number(frames));
                writeFrame(board, QString::number(100000 + (++frames % 900000)));
            }
            const quint64 published = client->counters().published;
            unchanged = published == lastPublished ? unchanged + 1 : 0;
            lastPublished = published;
            return unchanged >= 50;
        };
        const bool settled = QTest::qWaitFor(nothingMoreLeaves, 60000);
        QCOMPARE(board.frameCount(), frames);
        if (answers) {
            QVERIFY2(settled, "states kept leaving towards a broker that reads nothing");
            QCOMPARE(client->status().state, MqttStatus::State::Connected);
            const MqttClient::Counters c = client->counters();
            QVERIFY(c.superseded > 0);
            QVERIFY(c.published + c.superseded <= frames + 1);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return client->status().state == MqttStatus::State::Failed; }));
            QCOMPARE(client->status().failure, MqttStatus::Failure::NoAnswer);
            QCOMPARE(client->counters().published, quint64(0));
            // And it is tried again.
            QVERIFY(QTest::qWaitFor([&] { return taken.size() >= 2; }, 10000));
        }
        // Switching off does not wait for the broker either.
        client.reset();
        qDeleteAll(taken);
    }

    // A flood as fast as the board takes it: the broker and its subscribers
    // get at most one round of messages per interval however many states
    // come (one per read would queue seconds of them at the broker, where
    // the program cannot see it), and the last one is the last frame.
    void floodReachesSubscribersOneRoundPerInterval()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const QString topic = uniqueTopic();
        const QString changes = topic + QStringLiteral("/changes");
        const QString line = topic + QStringLiteral("/lines/1");
        MqttSubscriber subscriber(broker.port(), {changes, line});
        QVERIFY(subscriber.start());
        Board board;
        board.clearTexts();
        MqttOutput output(board, {}, {});
        output.setSettings(settingsFor(broker.port(), topic));
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Connected; }));
        const auto lastFrames = [&] { return json(subscriber.last(changes)).value("frames").toInteger(); };
        writeFrame(board, QStringLiteral("100000"));
        QVERIFY(subscriber.waitFor([&] { return lastFrames() == 1; }));

        QElapsedTimer clock;
        clock.start();
        qint64 frames = 1;
        const auto digits = [&] {
            return QString::number(frames % 1000000).rightJustified(6, QLatin1Char('0'));
        };
        while (clock.elapsed() < 1000) {
            for (int i = 0; i < 20; ++i) {
                ++frames;
                writeFrame(board, digits());
            }
            QCoreApplication::processEvents();
        }
        QVERIFY(subscriber.waitFor([&] { return lastFrames() == frames; }));
        const qint64 elapsed = clock.elapsed();
        qsizetype rounds = 0;
        for (const MqttSubscriber::Message &m : subscriber.on(changes))
            rounds += json(m.payload).value("frames").toInteger() > 1;
        qInfo() << frames << "frames in" << elapsed << "ms reached the subscriber in" << rounds << "rounds";
        QVERIFY2(rounds <= elapsed / BoardPublisher::RoundInterval.count() + 1,
                 qPrintable(QString::number(rounds)));
        QVERIFY(subscriber.waitForPayload(line, digits().toLatin1()));
    }

    // The path is output, venue, bridge, remote, far. The remote broker starts first because the
    // venue's configuration needs its port; far listens at the remote one, so what it gets has
    // crossed the bridge.
    void bridgedBrokersCarryTheFrames()
    {
        MosquittoBroker remote;
        QVERIFY2(remote.start(), qPrintable(remote.error()));
        const QString topic = uniqueTopic();
        MosquittoBroker::Options venueOptions;
        venueOptions.extraConfig = QStringLiteral("connection remote\naddress 127.0.0.1:%1\n"
                                                  "topic %2/# out 1\nrestart_timeout 1\n")
                                       .arg(remote.port())
                                       .arg(topic);
        MosquittoBroker venue(venueOptions);
        QVERIFY2(venue.start(), qPrintable(venue.error()));
        MqttSubscriber far(remote.port(), {topic + QStringLiteral("/#")});
        QVERIFY(far.start());

        Board board;
        board.clearTexts();
        MqttOutput output(board, {}, {});
        output.setSettings(settingsFor(venue.port(), topic));
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Connected; }));
        // The bridge may come up after the program's first messages; frames
        // keep coming until one has crossed.
        int n = 0;
        const auto crossed = [&] {
            writeFrame(board, QString::number(4000 + (++n % 1000)));
            QTest::qWait(20);
            return firstLine(json(far.last(topic + QStringLiteral("/board")))).startsWith('4');
        };
        QVERIFY2(far.waitFor(crossed, 20000), qPrintable(venue.log()));
        QVERIFY(far.waitFor([&] { return far.last(topic + QStringLiteral("/status")) == "online"; }));
        // The remote broker keeps what the venue retains: once a line of the
        // frames has reached it. A subscriber that came before that would get
        // the line as a live message, not as the retained one.
        QVERIFY(far.waitFor([&] { return far.last(topic + QStringLiteral("/lines/1")).startsWith('4'); }));
        // The last frames may still be crossing, so a live message can come
        // beside the retained one.
        MqttSubscriber late(remote.port(), {topic + QStringLiteral("/lines/1")});
        QVERIFY(late.start());
        const auto gotRetained = [&] {
            const QList<MqttSubscriber::Message> got = late.on(topic + QStringLiteral("/lines/1"));
            return std::any_of(got.cbegin(), got.cend(), [](const auto &m) { return m.retained; });
        };
        QVERIFY2(late.waitFor(gotRetained), qPrintable(remote.log()));
    }

    void cleanupTestCase()
    {
        m_authAedes.reset();
        m_authBroker.reset();
        m_secrets.reset();
    }

private:
    // The cause table's brokers, made at its first row and kept for the rest.
    std::unique_ptr<BrokerSecrets> m_secrets;
    QList<quint16> m_tlsPorts;
    std::unique_ptr<MosquittoBroker> m_authBroker;
    std::unique_ptr<AedesBroker> m_authAedes;
};

// Not QTEST_MAIN, because the tests need s_home: the first one writes the program's settings below
// it.
int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestMqttBroker>(argc, argv, s_home);
}

#include "tst_mqttbroker.moc"
