// The broker output's logic without a broker: addresses, topics, the
// settings section "Mqtt" in a real settings file, retry waits, the lines
// read from a real feed snapshot, and the menu's German texts.

#include "board/board.h"
#include "board/linetext.h"
#include "framenotation.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "mqtt/brokerurl.h"
#include "mqtt/mqttsettings.h"
#include "mqtt/mqttstatus.h"
#include "mqtt/mqtttopics.h"
#include "mqtt/retrydelay.h"
#include "mqtt/snapshotlines.h"
#include "platform/core/qsettingsstore.h"
#include "web/webfeed.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;
using namespace std::chrono_literals;

// Exercises the broker output's helpers one at a time, comparing returned values and texts with
// literal expectations and needing no network. Functions ending in _data fill a table, and Qt Test
// runs the function of the same base name once per row, so columns and QFETCH names must match.
// The test functions share no members, so their order does not matter. The settings test works on
// a real file in a temporary directory, and the snapshot test drives bytes through decoder, board
// and feed before reading the lines back.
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

    void topics()
    {
        QVERIFY(MqttTopics::validPrefix(QStringLiteral("halle/1/")));
        // The prefix " / " counts as empty once blanks and the slash are stripped. The characters
        // + and # are MQTT wildcards, which are not allowed in a topic that is published to.
        for (const char *bad : {"", " / ", "a/+/b", "a/#"})
            QVERIFY2(!MqttTopics::validPrefix(QString::fromUtf8(bad)), bad);
        // Outer blanks and the trailing slash go away before the names are joined, so " halle/1/ "
        // gives "halle/1/board" and no double slash.
        const MqttTopics t = MqttTopics::under(QStringLiteral(" halle/1/ "));
        QCOMPARE(t.board, QStringLiteral("halle/1/board"));
        QCOMPARE(t.changes, QStringLiteral("halle/1/changes"));
        // The array counts from 0 but the topic names count from 1, so index 3 is published as
        // lines/4.
        QCOMPARE(t.lines[3], QStringLiteral("halle/1/lines/4"));
        QCOMPARE(t.status, QStringLiteral("halle/1/status"));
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

    void clientIds_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("id");
        QTest::newRow("short") << "halle-pc"
                               << "kasse"
                               << "oxel-halle-pc-kasse";
        // Characters outside plain letters and digits are dropped, not replaced: the dot, the
        // blank and both umlauts vanish. The result is exactly 23 characters long, so it just fits
        // uncut.
        QTest::newRow("odd characters dropped") << "pc.local"
                                                << "jürgen müller"
                                                << "oxel-pclocal-jrgenmller";
        // The joined names would need 37 characters. The empty id tells the test to check that
        // names stay distinct instead of comparing with a fixed text.
        QTest::newRow("long names cut, told apart") << "timing-pc-nord-tribuene"
                                                    << "operator"
                                                    << "";
    }

    void clientIds()
    {
        QFETCH(QString, machine);
        QFETCH(QString, user);
        QFETCH(QString, id);
        const QString made = MqttSettings::defaultClientId(machine, user);
        // MQTT 3.1.1 obliges brokers to accept ids of up to 23 characters; longer ones may be
        // refused.
        QVERIFY(made.size() <= 23);
        if (!id.isEmpty())
            QCOMPARE(made, id);
        else
            QVERIFY(made != MqttSettings::defaultClientId(machine, user + QLatin1Char('2')));
    }

    void retryWaitsGrowWithJitterUpToAMinute()
    {
        // The ceiling doubles from one second: attempt 3 gives 1000 ms times 8. Attempt 6 would
        // give 64000 ms and is held at 60000. Attempt 1000 checks that the doubling cannot
        // overflow.
        QCOMPARE(RetryDelay::ceiling(0), 1000ms);
        QCOMPARE(RetryDelay::ceiling(3), 8000ms);
        QCOMPARE(RetryDelay::ceiling(6), 60000ms);
        QCOMPARE(RetryDelay::ceiling(1000), 60000ms);
        for (int attempt : {0, 1, 4, 10, 500}) {
            const auto top = RetryDelay::ceiling(attempt);
            // The second argument is the random share, passed in so that the result is repeatable.
            // Zero gives half the ceiling, and larger shares move towards the ceiling without
            // passing it: for attempt 4 the wait starts at 8000 ms and stays within 16000 ms.
            QCOMPARE(RetryDelay::wait(attempt, 0.0), top / 2);
            QVERIFY(RetryDelay::wait(attempt, 0.999) <= top);
            QVERIFY(RetryDelay::wait(attempt, 0.999) > RetryDelay::wait(attempt, 0.5));
        }
        // A negative attempt counts as attempt 0, whose ceiling of 1000 ms is halved to 500 ms.
        QVERIFY(RetryDelay::wait(-3, 0.0) == 500ms);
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

    void statusTexts_data()
    {
        using S = MqttStatus::State;
        using F = MqttStatus::Failure;
        QTest::addColumn<MqttStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << MqttStatus{} << "Aus";
        QTest::newRow("connecting") << MqttStatus{S::Connecting, F::None, "b:1883", {}}
                                    << "Verbinde mit b:1883 …";
        QTest::newRow("connected") << MqttStatus{S::Connected, F::None, "b:1883", {}}
                                   << "Verbunden mit b:1883";
        QTest::newRow("refused") << MqttStatus{S::Failed, F::Refused, "b:1883", {}}
                                 << "Der Broker b:1883 nimmt keine Verbindung an. Neuer Versuch folgt.";
        QTest::newRow("credentials")
            << MqttStatus{S::Failed, F::BadCredentials, "b:1883", {}}
            << "Der Broker b:1883 lehnt Benutzername oder Passwort ab. Neuer Versuch folgt.";
        // An invalid address cannot improve by waiting, so this text names the expected form and
        // leaves out the promise of another attempt.
        QTest::newRow("bad url, no retry") << MqttStatus{S::Failed, F::InvalidUrl, "mqtt//b", {}}
                                           << "Die Broker-Adresse „mqtt//b“ ist ungültig (zum Beispiel "
                                              "mqtt://broker:1883 oder mqtts://broker:8883).";
    }

    void statusTexts()
    {
        QFETCH(MqttStatus, status);
        QFETCH(QString, text);
        QCOMPARE(status.text(), text);
        // The expectation is derived from the row itself: refused and credentials are retried,
        // while off, connecting, connected and the invalid address are not.
        QCOMPARE(status.retried(), status.state == MqttStatus::State::Failed &&
                                       status.failure != MqttStatus::Failure::InvalidUrl);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMqttLogic)
#include "tst_mqttlogic.moc"
