// The broker output's logic without a broker: addresses, topics, the
// settings section "Mqtt" in a real settings file, retry waits, the lines
// read from a real feed snapshot, what goes out on which topic for the
// feed's states, and the menu's German texts.

#include "board/board.h"
#include "board/linetext.h"
#include "framenotation.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "mqtt/boardpublisher.h"
#include "mqtt/brokerurl.h"
#include "mqtt/mqttsettings.h"
#include "mqtt/mqttstatus.h"
#include "mqtt/mqtttopics.h"
#include "mqtt/retrydelay.h"
#include "mqtt/snapshotlines.h"
#include "platform/core/qsettingsstore.h"
#include "web/webfeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace oxel;
using namespace std::chrono_literals;

namespace {

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The program's models as far as the broker's client sees them: the board
// written by the real decoder, the feed, the client's end of it and what
// it publishes; `now` is the client's clock, moved by hand.
struct Publishing
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    WebFeed feed{board, [] { return 0; }, [this] { return decoder.inFrame(); }};
    std::shared_ptr<FeedConsumer> consumer = std::make_shared<FeedConsumer>([] {});
    MqttTopics topics = MqttTopics::under(QStringLiteral("halle/1"));
    BoardPublisher publisher;
    BoardPublisher::Clock::time_point now{std::chrono::hours(1)};
    // What a broker retains: the last payload of every retained topic.
    std::map<QString, QByteArray> retained;

    explicit Publishing(std::chrono::milliseconds roundInterval = {})
        : publisher(topics, BoardPublisher::BoardInterval, roundInterval)
    {
        board.clearTexts();
        feed.addConsumer(consumer);
    }
    void frame(const char *notation)
    {
        for (std::uint8_t byte : oxelsim::encodeFrame(notation).bytes)
            decoder.handleByte(byte);
    }
    // The handler returns; the client takes what is there at `now`.
    BoardPublisher::Round round(bool announce = false)
    {
        QCoreApplication::sendPostedEvents();
        BoardPublisher::Round r = publisher.publish(*consumer, announce, now);
        for (const Publication &p : r.messages)
            if (p.retained)
                retained[p.topic] = p.payload;
        return r;
    }
    // The topics of a round, without the prefix.
    QStringList topicsOf(const BoardPublisher::Round &r) const
    {
        QStringList out;
        for (const Publication &p : r.messages)
            out.append(p.topic.mid(QStringLiteral("halle/1/").size()));
        return out;
    }
};

} // namespace

class TestMqttLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void brokerUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // toString(), or empty when refused
        QTest::newRow("plain") << "mqtt://broker.local:1884"
                               << "mqtt://broker.local:1884";
        QTest::newRow("default port") << "mqtt://broker"
                                      << "mqtt://broker:1883";
        QTest::newRow("tls default port") << "MQTTS://Broker.example"
                                          << "mqtts://broker.example:8883";
        QTest::newRow("ipv6") << "mqtt://[fd00::7]:1883"
                              << "mqtt://[fd00::7]:1883";
        QTest::newRow("websockets path") << "wss://cloud.example/mqtt"
                                         << "wss://cloud.example:443/mqtt";
        // A WebSockets address without a path gains "/", while a path on a plain mqtt address is
        // refused further down.
        QTest::newRow("websockets no path") << "ws://127.0.0.1:9001"
                                            << "ws://127.0.0.1:9001/";
        QTest::newRow("blanks around") << "  mqtt://b:1  "
                                       << "mqtt://b:1";
        QTest::newRow("unknown scheme") << "http://broker:1883"
                                        << "";
        QTest::newRow("no host") << "mqtt://:1883"
                                 << "";
        QTest::newRow("port out of range") << "mqtt://b:70000"
                                           << "";
        QTest::newRow("credentials in it") << "mqtt://user:pw@b:1883"
                                           << "";
        QTest::newRow("path on tcp") << "mqtt://b:1883/x"
                                     << "";
        QTest::newRow("bare host") << "broker:1883"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void brokerUrls()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const std::optional<BrokerUrl> url = parseBrokerUrl(text);
        // A refused address yields no value and is compared as an empty string, which is how the
        // table marks refusals.
        QCOMPARE(url ? url->toString() : QString(), parsed);
    }

    // What the menu and the log may show of an address: never its user info.
    void urlsShownWithoutUserInfo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hadUserInfo");
        QTest::newRow("user and password") << "mqtt://oxel:geheim@b:1883"
                                           << "mqtt://b:1883" << true;
        QTest::newRow("user only") << "mqtts://oxel@b"
                                   << "mqtts://b" << true;
        QTest::newRow("@ in the password") << "mqtt://u:a@b@host:1/x"
                                           << "mqtt://host:1/x" << true;
        QTest::newRow("encoded @ in the password") << "mqtt://u:a%40b@host"
                                                   << "mqtt://host" << true;
        QTest::newRow("no scheme") << "u:pw@host:1883"
                                   << "host:1883" << true;
        QTest::newRow("websockets path with @") << "wss://host/mqtt@x"
                                                << "wss://host/mqtt@x" << false;
        QTest::newRow("query with @") << "mqtt://host?a@b"
                                      << "mqtt://host?a@b" << false;
        QTest::newRow("plain") << "mqtt://b:1883"
                               << "mqtt://b:1883" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void urlsShownWithoutUserInfo()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, hadUserInfo);
        QCOMPARE(withoutUserInfo(text), shown);
        QCOMPARE(hasUserInfo(text), hadUserInfo);
        QVERIFY(!parseBrokerUrl(text) || !hadUserInfo);
    }

    void topics()
    {
        QVERIFY(MqttTopics::validPrefix(QStringLiteral("halle/1/")));
        for (const char *bad : {"", " / ", "a/+/b", "a/#"})
            QVERIFY2(!MqttTopics::validPrefix(QString::fromUtf8(bad)), bad);
        const MqttTopics t = MqttTopics::under(QStringLiteral(" halle/1/ "));
        QCOMPARE(t.board, QStringLiteral("halle/1/board"));
        QCOMPARE(t.changes, QStringLiteral("halle/1/changes"));
        QCOMPARE(t.lines[3], QStringLiteral("halle/1/lines/4"));
        QCOMPARE(t.status, QStringLiteral("halle/1/status"));
        // Every retained topic, and only those: the changes never are.
        const QStringList retained = MqttTopics::retainedUnder(QStringLiteral("halle/1/"));
        QCOMPARE(retained.size(), 7 + 2 * Board::Cells);
        QVERIFY(retained.contains(t.board) && retained.contains(t.status) && retained.contains(t.lines[0]) &&
                retained.contains(t.lines[3]) && retained.contains(t.cells[0]) &&
                retained.contains(t.separators[23]));
        QVERIFY(!retained.contains(t.changes));
    }

    void settingsSurviveTheStoreAndHoldTheirFactoryValues()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("OxelPCD.conf"));
        {
            // This store lives in its own block, so it is gone before the same file is opened
            // again below as plain QSettings.
            QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
            // The file does not exist yet, so each value restored here is a factory value and must
            // equal a default-constructed MqttSettings.
            const MqttSettings factory = MqttSettings::restore(store);
            QCOMPARE(factory, MqttSettings());
            QVERIFY(!factory.enabled);
            QVERIFY(factory.retain);
            QCOMPARE(factory.topic, QStringLiteral("oxel/board"));
            QCOMPARE(factory.url, QStringLiteral("mqtt://localhost:1883"));
            MqttSettings s;
            s.enabled = true;
            s.url = QStringLiteral("mqtts://b:8883");
            s.topic = QStringLiteral("halle");
            s.username = QStringLiteral("oxel");
            // The password holds a non-ASCII letter and an equals sign, which separates key and
            // value in an INI file. Both must survive the round trip.
            s.password = QStringLiteral("gé=heim");
            s.caFile = QStringLiteral("/etc/ca.pem");
            s.retain = false;
            s.store(store);
            QVERIFY(store.sync());
            QCOMPARE(MqttSettings::restore(store), s);
        }
        QSettings raw(file, QSettings::IniFormat);
        // Reads the raw text to pin the file format: switches are stored as the words true and
        // false.
        QCOMPARE(raw.value(QStringLiteral("Mqtt/Enabled")).toString(), QStringLiteral("true"));
        QCOMPARE(raw.value(QStringLiteral("Mqtt/Retain")).toString(), QStringLiteral("false"));
        // The stored value was "false". An unreadable word must lead back to the factory value
        // true, neither to the old value nor to false.
        raw.setValue(QStringLiteral("Mqtt/Retain"), QStringLiteral("maybe"));
        raw.sync();
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        QVERIFY(MqttSettings::restore(store).retain);
    }

    void protocolKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<MqttSettings::Protocol>("protocol");
        using P = MqttSettings::Protocol;
        QTest::newRow("missing") << QString() << P::Auto;
        QTest::newRow("auto") << "auto" << P::Auto;
        QTest::newRow("5") << " 5 " << P::V5;
        QTest::newRow("3.1.1") << "3.1.1" << P::V311;
        QTest::newRow("nonsense falls back") << "4" << P::Auto;
    }

    void protocolKey()
    {
        QFETCH(QString, stored);
        QFETCH(MqttSettings::Protocol, protocol);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("OxelPCD.conf"));
        if (!stored.isNull())
            QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("Mqtt/Protocol"), stored);
        QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
        MqttSettings s = MqttSettings::restore(store);
        QCOMPARE(s.protocol, protocol);
        s.store(store);
        QVERIFY(store.sync());
        QCOMPARE(MqttSettings::restore(store).protocol, protocol);
    }

    // The random part is made once per settings store and kept there.
    void installationIdIsMadeOnceAndKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("OxelPCD.conf"));
        QString made;
        {
            QSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
            QVERIFY(MqttSettings::restore(store).installationId.isEmpty());
            made = MqttSettings::keptInstallationId(store);
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(made).hasMatch());
            QCOMPARE(MqttSettings::keptInstallationId(store), made);
        }
        QCOMPARE(
            QSettings(file, QSettings::IniFormat).value(QStringLiteral("Mqtt/InstallationId")).toString(),
            made);
        QSettingsStore again(std::make_unique<QSettings>(file, QSettings::IniFormat));
        MqttSettings s = MqttSettings::restore(again);
        QCOMPARE(s.installationId, made);
        // Storing the settings keeps it; another store makes its own.
        s.store(again);
        QCOMPARE(MqttSettings::restore(again).installationId, made);
        QSettingsStore other(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("other.conf")), QSettings::IniFormat));
        QVERIFY(MqttSettings::keptInstallationId(other) != made);
    }

    void clientIds_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("unique");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("short") << "halle-pc"
                               << "1a2b3c4d"
                               << "oxel-halle-pc-";
        QTest::newRow("odd characters dropped") << "pc.local"
                                                << "1a2b3c4d"
                                                << "oxel-pclocal-";
        QTest::newRow("long name cut") << "timing-pc-nord-tribuene"
                                       << "1a2b3c4d"
                                       << "oxel-timing-pc-";
        QTest::newRow("no name") << ""
                                 << "1a2b3c4d"
                                 << "oxel-";
    }

    // Ids fit every broker, are the same from run to run, and differ
    // wherever the machine's name is the same but the installation is not.
    void clientIds()
    {
        QFETCH(QString, machine);
        QFETCH(QString, unique);
        QFETCH(QString, prefix);
        const QString made = MqttSettings::defaultClientId(machine, unique);
        QVERIFY(made.size() <= 23);
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(made).hasMatch(),
                 qPrintable(made));
        QVERIFY2(made.startsWith(prefix) && made.size() == prefix.size() + 8, qPrintable(made));
        QCOMPARE(MqttSettings::defaultClientId(machine, unique), made);
        QVERIFY(made != MqttSettings::defaultClientId(machine, unique + QLatin1Char('e')));

        MqttSettings one;
        one.installationId = QStringLiteral("00000001");
        MqttSettings clone = one;
        clone.installationId = QStringLiteral("00000002");
        QVERIFY(one.effectiveClientId({}) != clone.effectiveClientId({}));
        QVERIFY(one.effectiveClientId({}) != one.effectiveClientId(QStringLiteral("halle2")));
        one.clientId = QStringLiteral("set-by-hand");
        QCOMPARE(one.effectiveClientId(QStringLiteral("halle2")), QStringLiteral("set-by-hand"));
    }

    void retryWaitsGrowWithJitterUpToAMinute()
    {
        QCOMPARE(RetryDelay::ceiling(0), 1000ms);
        QCOMPARE(RetryDelay::ceiling(3), 8000ms);
        QCOMPARE(RetryDelay::ceiling(6), 60000ms);
        QCOMPARE(RetryDelay::ceiling(1000), 60000ms);
        for (int attempt : {0, 1, 4, 10, 500}) {
            const auto top = RetryDelay::ceiling(attempt);
            QCOMPARE(RetryDelay::wait(attempt, 0.0), top / 2);
            QVERIFY(RetryDelay::wait(attempt, 0.999) <= top);
            QVERIFY(RetryDelay::wait(attempt, 0.999) > RetryDelay::wait(attempt, 0.5));
        }
        QVERIFY(RetryDelay::wait(-3, 0.0) == 500ms);
        // After a takeover: half a minute at least, spread over the next.
        QCOMPARE(RetryDelay::afterTakeover(0.0), 30000ms);
        QVERIFY(RetryDelay::afterTakeover(0.999) <= 60000ms);
        QVERIFY(RetryDelay::afterTakeover(0.999) > RetryDelay::afterTakeover(0.5));
    }

    // The lines of a snapshot are the lines the board had when it was built.
    void snapshotLinesAreTheBoardsLines()
    {
        Board board;
        board.clearTexts();
        Lamp lamp;
        FrameDecoder decoder(board, lamp);
        // The decoder takes one byte at a time and keeps its place in the frame between calls, so
        // the whole frame must pass before the feed is asked for a snapshot.
        for (std::uint8_t byte : oxelsim::encodeFrame("  47|1:02.3|x.y|123456.").bytes)
            decoder.handleByte(byte);
        WebFeed feed(board, {}, {});
        const std::optional<LineTexts> lines = snapshotLines(feed.snapshot());
        QVERIFY(lines);
        // Board lines count from 1 and the returned array from 0, hence the shift by one.
        for (int line = 1; line <= Board::Lines; ++line)
            QCOMPARE((*lines)[size_t(line - 1)], lineText(board, line));
        // Trailing blanks are part of a line: the six characters sent come back followed by two
        // blanks.
        QCOMPARE((*lines)[1], QStringLiteral("1:02.3  "));
        // Valid JSON of another type and text that is not JSON both give no value instead of empty
        // lines.
        QVERIFY(!snapshotLines(QByteArray("{\"type\":\"change\"}")));
        QVERIFY(!snapshotLines(QByteArray("nonsense")));
    }

    // After the board went out whole: each state sends its change, the
    // cells whose objects changed and the lines whose text changed; the
    // retained board goes out at once only for what is not a cell.
    void eachStateSendsWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("frame"); // empty: none
        QTest::addColumn<int>("setup");        // 1: a caption, 2: a panel moves
        QTest::addColumn<QStringList>("topics");
        QTest::newRow("running clock")
            << QByteArray("12:34.57") << 0 << QStringList{"changes", "cells/LabA5", "lines/1"};
        QTest::newRow("same frame again") << QByteArray("12:34.56") << 0 << QStringList{"changes"};
        // The decoder realigns the line: its cells move as well.
        QTest::newRow("separators move")
            << QByteArray("123:45.6") << 0
            << QStringList{"changes",     "cells/LabB1", "cells/LabA2", "cells/LabB2",
                           "cells/LabB3", "cells/LabA4", "cells/LabB4", "lines/1"};
        QTest::newRow("caption") << QByteArray() << 1 << QStringList{"changes", "board"};
        QStringList panel{"changes"};
        for (const char *kind : {"LabA", "LabB"})
            for (int i = 6; i < 12; ++i)
                panel.append(QStringLiteral("cells/%1%2").arg(QLatin1String(kind)).arg(i));
        panel.sort();
        QTest::newRow("panel moves") << QByteArray() << 2 << panel;
    }
    void eachStateSendsWhatChanged()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, setup);
        QFETCH(QStringList, topics);
        Publishing p;
        p.frame("12:34.56");
        const QStringList first = p.topicsOf(p.round(true));
        QCOMPARE(first.count(QStringLiteral("board")), 1);
        QCOMPARE(first.first(), QStringLiteral("changes"));
        QCOMPARE(first.filter(QStringLiteral("cells/")).size(), 2 * Board::Cells);
        QCOMPARE(first.filter(QStringLiteral("lines/")).size(), Board::Lines);

        if (!frame.isEmpty())
            p.frame(frame.constData());
        if (setup == 1)
            p.board.setCaption(captionId(0), QStringLiteral("Laufzeit"));
        if (setup == 2)
            p.board.setLeft(panelId(1), 300);
        QStringList got = p.topicsOf(p.round());
        if (setup == 2) {
            got.removeOne(QStringLiteral("board")); // a panel is no cell: the board goes too
            got.sort();
        }
        QCOMPARE(got, topics);
        // Only the cells changed: the retained board follows later.
        QCOMPARE(bool(p.publisher.nextDue()), setup == 0);
    }

    // While only the cells change, the retained board follows at most once
    // a second, and once more after the last change; nothing is due after.
    void boardFollowsTheCellsAtABoundedRate()
    {
        Publishing p;
        p.frame("0:00.00");
        p.round(true);
        QVERIFY(!p.publisher.nextDue());
        int boards = 0;
        for (int n = 1; n <= 250; ++n) {
            p.now += 10ms;
            p.frame(QStringLiteral("0:%1.%2")
                        .arg(n / 100, 2, 10, QLatin1Char('0'))
                        .arg(n % 100, 2, 10, QLatin1Char('0'))
                        .toLatin1()
                        .constData());
            boards += int(p.topicsOf(p.round()).count(QStringLiteral("board")));
        }
        QCOMPARE(boards, 2); // at 1 s and at 2 s
        const std::optional<BoardPublisher::Clock::time_point> due = p.publisher.nextDue();
        QVERIFY(due);
        p.now = *due - 1ms;
        QVERIFY(p.round().messages.empty());
        p.now = *due;
        QCOMPARE(p.topicsOf(p.round()), QStringList{"board"});
        QVERIFY(!p.publisher.nextDue());
        QCOMPARE(json(p.retained[p.topics.board]).value("frames").toInt(), 251);
    }

    // A frame every millisecond: one round per interval, each with the
    // newest state; a state that comes within the interval waits in the
    // slot until its turn (nextDue), and goes then without another frame.
    void floodGoesOutOneRoundPerInterval()
    {
        Publishing p(BoardPublisher::RoundInterval);
        p.frame("0");
        p.round(true);
        const auto framesOf = [&](const BoardPublisher::Round &r) {
            for (const Publication &m : r.messages)
                if (m.topic == p.topics.changes)
                    return json(m.payload).value("frames").toInt();
            return -1;
        };
        QList<int> sent;
        for (int n = 1; n <= 100; ++n) {
            p.now += 1ms;
            p.frame(QByteArray::number(n).constData());
            if (const BoardPublisher::Round r = p.round(); r.took)
                sent.append(framesOf(r));
        }
        QCOMPARE(sent, (QList<int>{11, 21, 31, 41, 51, 61, 71, 81, 91, 101}));
        p.now += 1ms;
        p.frame("7");
        QVERIFY(p.round().messages.empty());
        const std::optional<BoardPublisher::Clock::time_point> due = p.publisher.nextDue();
        QVERIFY(due);
        QCOMPARE(*due, p.now + 9ms);
        p.now = *due;
        QCOMPARE(framesOf(p.round()), 102);
        // A connection that comes up gets the board at once.
        p.frame("8");
        QVERIFY(p.round(true).took);
    }

    // States that come faster than the client takes them are merged: a
    // subscriber that applies every change, and one that comes late and
    // takes the retained board with the retained cells on top, both hold
    // the board as it is, and every retained line is its line.
    void subscribersEarlyAndLateHoldTheBoard()
    {
        Publishing p;
        p.frame("  47");
        QJsonObject followed;
        const auto follow = [&](const BoardPublisher::Round &r) {
            for (const Publication &m : r.messages) {
                if (m.topic != p.topics.changes)
                    continue;
                const QJsonObject message = json(m.payload);
                if (message.value("type") == QLatin1String("snapshot"))
                    followed = {};
                for (const QJsonValue e : message.value("elements").toArray())
                    followed[e.toObject().value("id").toString()] = e;
            }
        };
        follow(p.round(true));
        QRandomGenerator random(7);
        const QList<QByteArray> frames{"12:34.56", "1:02.3", "  7.5|12:00", "|||123456.", "9"};
        for (int step = 0; step < 300; ++step) {
            p.now += 7ms;
            switch (random.bounded(6)) {
            case 0: p.board.setCaption(captionId(int(random.bounded(4))), QString::number(step)); break;
            case 1: p.board.setForeColor(cellId(int(random.bounded(24))), Rgb{step % 256, 1, 2}); break;
            case 2: p.board.setTop(panelId(int(random.bounded(4))), step * 15); break;
            default: p.frame(frames[random.bounded(frames.size())].constData()); break;
            }
            // Now and then the client is slow and several states go by.
            if (random.bounded(3) == 0)
                follow(p.round());
        }
        p.now += 2s;
        follow(p.round());
        const QJsonObject board = json(snapshotJson(p.board, FeedHeader{0, p.board.frameCount(), 0, {}, 0}));
        QJsonObject late;
        for (const QJsonValue e : json(p.retained[p.topics.board]).value("elements").toArray())
            late[e.toObject().value("id").toString()] = e;
        for (const auto &[topic, payload] : p.retained)
            if (topic.contains(QLatin1String("/cells/")))
                late[json(payload).value("id").toString()] = json(payload);
        for (const QJsonValue e : board.value("elements").toArray()) {
            const QString id = e.toObject().value("id").toString();
            QCOMPARE(followed.value(id), e);
            QCOMPARE(late.value(id), e);
        }
        // Once the board rests, the retained board alone is exact too.
        QCOMPARE(json(p.retained[p.topics.board]).value("elements"), board.value("elements"));
        for (int line = 1; line <= Board::Lines; ++line)
            QCOMPARE(QString::fromUtf8(p.retained[p.topics.lines[size_t(line - 1)]]),
                     lineText(p.board, line));
    }

    void statusTexts_data()
    {
        using S = MqttStatus::State;
        using F = MqttStatus::Failure;
        QTest::addColumn<MqttStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("retried");
        QTest::newRow("off") << MqttStatus{} << "Aus" << false;
        QTest::newRow("connecting") << MqttStatus{S::Connecting, F::None, "b:1883", {}}
                                    << "Verbinde mit b:1883 …" << false;
        QTest::newRow("connected") << MqttStatus{S::Connected, F::None, "b:1883", {}}
                                   << "Verbunden mit b:1883" << false;
        QTest::newRow("refused") << MqttStatus{S::Failed, F::Refused, "b:1883", {}}
                                 << "Der Broker b:1883 nimmt keine Verbindung an. Neuer Versuch folgt."
                                 << true;
        QTest::newRow("credentials")
            << MqttStatus{S::Failed, F::BadCredentials, "b:1883", {}}
            << "Der Broker b:1883 lehnt Benutzername oder Passwort ab. Neuer Versuch folgt." << true;
        QTest::newRow("bad url, no retry") << MqttStatus{S::Failed, F::InvalidUrl, "mqtt//b", {}}
                                           << "Die Broker-Adresse „mqtt//b“ ist ungültig (zum Beispiel "
                                              "mqtt://broker:1883 oder mqtts://broker:8883)."
                                           << false;
        QTest::newRow("credentials in the url, no retry")
            << MqttStatus{S::Failed, F::CredentialsInUrl, "mqtt://b:1883", {}}
            << "Die Broker-Adresse „mqtt://b:1883“ enthält Benutzername oder Passwort; diese gehören in die "
               "Einträge Username und Password, die Adresse ohne sie eintragen."
            << false;
        QTest::newRow("taken over") << MqttStatus{S::Failed, F::SessionTakenOver, "b:1883", {}}
                                    << "Sitzung beim Broker b:1883 von einem anderen Gerät mit derselben "
                                       "Client-ID übernommen (ClientId "
                                       "prüfen). Neuer Versuch folgt."
                                    << true;
        QTest::newRow("tls, library words kept out")
            << MqttStatus{S::Failed, F::Tls, "b:8883", "error:0A000086:SSL routines"}
            << "Die verschlüsselte Verbindung zum Broker b:8883 ist gescheitert. Neuer Versuch folgt."
            << true;
        QTest::newRow("connected, may not publish")
            << MqttStatus{S::Connected, F::PublishDenied, "b:1883", "halle"}
            << "Verbunden mit b:1883, doch der Broker erlaubt diesem Benutzer das Senden unter „halle“ nicht "
               "(Zugriffsrechte beim Broker prüfen)."
            << true;
    }

    void statusTexts()
    {
        QFETCH(MqttStatus, status);
        QFETCH(QString, text);
        QFETCH(bool, retried);
        QCOMPARE(status.text(), text);
        QCOMPARE(status.retried(), retried);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMqttLogic)
#include "tst_mqttlogic.moc"
