// The broker output against a real broker (Debian's mosquitto, started by
// the test on free loopback ports): the frames of a pseudo-terminal on every
// topic in the documented shapes, what a late subscriber gets, "offline"
// after the program is killed, a broker restart, a broker that stalls, and
// two bridged brokers.

#include "board/board.h"
#include "framenotation.h"
#include "mqtt/mqttclient.h"
#include "mqtt/mqttoutput.h"
#include "program.h"
#include "support/mosquittobroker.h"
#include "support/mqttsubscriber.h"
#include "support/ownhome.h"
#include "support/pseudoterminal.h"
#include "web/webfeed.h"
#include "webmenu/brokermenu.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>
#include <csignal>

using namespace oxel;
using oxel::testing::MosquittoBroker;
using oxel::testing::MqttSubscriber;
using oxel::testing::PseudoTerminal;

namespace {

QString s_home;

QString uniqueTopic()
{
    return QStringLiteral("test/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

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

QString firstLine(const QJsonObject &message)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += cellText(message, QStringLiteral("LabA%1").arg(i));
    return text;
}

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

// A frame as the decoder's end of frame leaves it, written straight to the board.
void writeFrame(Board &board, const QString &digits)
{
    for (int i = 0; i < digits.size(); ++i)
        board.setCaption(cellId(i), digits.mid(i, 1));
    board.frameCompleted();
}

} // namespace

class TestMqttBroker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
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
        QCOMPARE(output.status().failure, MqttStatus::Failure::Dropped);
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
            << "Der Broker 127.0.0.1:%1 erlaubt diesem Programm das Senden nicht. "
               "Neuer Versuch folgt.";
    }

    void refusalsAreToldAndRetried()
    {
        QFETCH(bool, brokerRuns);
        QFETCH(MqttStatus::Failure, failure);
        QFETCH(QString, text);
        MosquittoBroker::Options options;
        options.extraConfig = QStringLiteral("allow_anonymous false\n");
        MosquittoBroker broker(options);
        quint16 port = MosquittoBroker::freePort();
        if (brokerRuns) {
            QVERIFY2(broker.start(), qPrintable(broker.error()));
            port = broker.port();
        }
        Board board;
        MqttOutput output(board, {}, {});
        QSignalSpy changes(&output, &MqttOutput::changed);
        output.setSettings(settingsFor(port, uniqueTopic()));
        QVERIFY(QTest::qWaitFor([&] { return output.status().state == MqttStatus::State::Failed; }));
        QCOMPARE(output.status().failure, failure);
        QCOMPARE(output.statusText(), text.arg(port));
        // Tried again by itself: connecting, then the same failure.
        const auto failedAgain = [&] {
            return changes.count() >= 4 && output.status().state == MqttStatus::State::Failed;
        };
        QVERIFY(QTest::qWaitFor(failedAgain, 10000));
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
        const auto nothingMoreLeaves = [&] {
            for (int i = 0; i < 20; ++i)
                writeFrame(board, QString::number(100000 + (++frames % 900000)));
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
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestMqttBroker>(argc, argv, s_home);
}

#include "tst_mqttbroker.moc"
