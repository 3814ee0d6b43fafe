// The network port's rules without a socket: which "Ports" entries are
// network addresses, what their tool tips say, and when the link hears that
// the device has gone or is back.

#include "platform/core/tcpaddress.h"
#include "platform/core/tcplinkpolicy.h"

#include <QTest>

using namespace oxel;

namespace {

// One step of the policy and what it answers, as text: "open" -> "true",
// "failed" -> "Gone", "reopen" -> "Connect".
QString run(TcpLinkPolicy &policy, const QString &step)
{
    using Report = TcpLinkPolicy::Report;
    using Retry = TcpLinkPolicy::Retry;
    // No default case, so a compiler with switch warnings on points out an enumerator added
    // without an answer here. The empty string behind the switch is in no row's expected list and
    // fails the comparison.
    auto report = [](Report r) {
        switch (r) {
        case Report::None: return QStringLiteral("-");
        case Report::Gone: return QStringLiteral("Gone");
        case Report::Back: return QStringLiteral("Back");
        }
        return QString();
    };
    if (step == QLatin1String("open"))
        return policy.open() ? QStringLiteral("true") : QStringLiteral("false");
    if (step == QLatin1String("close")) {
        policy.close();
        return QStringLiteral("-");
    }
    if (step == QLatin1String("connected"))
        return report(policy.connected());
    if (step == QLatin1String("failed"))
        return report(policy.failed());
    if (step == QLatin1String("reopen")) {
        switch (policy.reopen()) {
        case Retry::Connected: return QStringLiteral("Connected");
        case Retry::Connect: return QStringLiteral("Connect");
        case Retry::Wait: return QStringLiteral("Wait");
        }
    }
    // A misspelt step ends here. No row expects "?", so the typing error fails the row instead of
    // passing unseen.
    return QStringLiteral("?");
}

} // namespace

class TestTcpPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The column tcp asks only for the scheme, valid for the whole address. An entry with tcp true
    // and valid false is meant for the network but malformed. Its host, port and text are fillers,
    // since the test returns before it reads them.
    void parseAddress_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << "tcp://timing.local:4001" << true << true << "timing.local" << 4001
                              << "timing.local:4001";
        QTest::newRow("ipv4, spaces, upper-case scheme")
            << "  TCP://127.0.0.1:23 " << true << true << "127.0.0.1" << 23 << "127.0.0.1:23";
        // The host comes without brackets and text() puts them back, because in "::1:4001" the
        // port could not be told from the address.
        QTest::newRow("ipv6") << "tcp://[::1]:4001" << true << true << "::1" << 4001 << "[::1]:4001";
        // The last port that fits 16 bits; "port too high" below is one more, 65536, and must not
        // wrap round to 0.
        QTest::newRow("highest port") << "tcp://h:65535" << true << true << "h" << 65535 << "h:65535";
        QTest::newRow("no port") << "tcp://127.0.0.1" << true << false << "" << 0 << "";
        QTest::newRow("empty port") << "tcp://127.0.0.1:" << true << false << "" << 0 << "";
        QTest::newRow("port 0") << "tcp://127.0.0.1:0" << true << false << "" << 0 << "";
        QTest::newRow("port too high") << "tcp://127.0.0.1:65536" << true << false << "" << 0 << "";
        // Usual number parsing reads "+80" as 80, so the sign has to be refused on its own.
        QTest::newRow("sign") << "tcp://127.0.0.1:+80" << true << false << "" << 0 << "";
        QTest::newRow("path after port") << "tcp://h:80/x" << true << false << "" << 0 << "";
        QTest::newRow("no host") << "tcp://:4001" << true << false << "" << 0 << "";
        QTest::newRow("ipv6 without brackets") << "tcp://::1:4001" << true << false << "" << 0 << "";
        QTest::newRow("brackets around no ipv6") << "tcp://[h]:4001" << true << false << "" << 0 << "";
        QTest::newRow("user part") << "tcp://me@h:4001" << true << false << "" << 0 << "";
        QTest::newRow("device path") << "/dev/ttyUSB0" << false << false << "" << 0 << "";
        QTest::newRow("other scheme") << "udp://h:4001" << false << false << "" << 0 << "";
        QTest::newRow("empty") << "" << false << false << "" << 0 << "";
    }

    void parseAddress()
    {
        QFETCH(QString, entry);
        QFETCH(bool, tcp);
        QFETCH(bool, valid);
        QCOMPARE(isTcpEntry(entry), tcp);
        const std::optional<TcpAddress> address = parseTcpAddress(entry);
        QCOMPARE(address.has_value(), valid);
        if (!valid)
            return;
        QTEST(address->host, "host");
        // QTEST looks the column up by name and needs the same type there, hence the cast to the
        // int of the port column.
        QTEST(int(address->port), "port");
        QTEST(address->text(), "text");
    }

    void toolTipNamesAddressAndConnection_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<TcpConnection>("connection");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("not chosen") << "tcp://[::1]:4001" << TcpConnection::NotChosen << "nicht verbunden";
        QTest::newRow("connecting") << "tcp://[::1]:4001" << TcpConnection::Connecting
                                    << "Verbindung wird aufgebaut";
        QTest::newRow("connected") << "tcp://[::1]:4001" << TcpConnection::Connected << "verbunden";
        QTest::newRow("lost") << "tcp://[::1]:4001" << TcpConnection::NotConnected
                              << "nicht verbunden; neuer Versuch jede Sekunde";
        // The entry lacks its port. Being malformed outranks the state: even with Connected the
        // last line names the expected form.
        QTest::newRow("malformed") << "tcp://[::1]" << TcpConnection::Connected
                                   << "keine Netzwerkadresse der Form tcp://Rechner:Port";
    }

    void toolTipNamesAddressAndConnection()
    {
        QFETCH(QString, entry);
        QFETCH(TcpConnection, connection);
        const QStringList lines = tcpPortToolTip(7, entry, connection).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        // A well-formed entry is shown as its text, without the scheme; a malformed one is shown
        // as it was entered. The literals hold the address itself, so a row with another address
        // needs this line changed too.
        QCOMPARE(lines[0], parseTcpAddress(entry) ? QStringLiteral("Anschluss 7: Netzwerkadresse [::1]:4001")
                                                  : QStringLiteral("Anschluss 7: tcp://[::1]"));
        QCOMPARE(lines[1],
                 QStringLiteral("eingetragen in der Einstellung, Abschnitt „Ports“, Schlüssel „7“"));
        QTEST(lines[2], "lastLine");
    }

    // steps and answers run in parallel, one answer for each step. A row that gains a step must
    // gain its answer, or the lists differ in length.
    void goneAndBackAreToldOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("answers");
        // The first connection answers "-" and not "Back", since no loss was told before it.
        QTest::newRow("connects") << QStringList{"open", "connected", "reopen"}
                                  << QStringList{"true", "-", "Connected"};
        QTest::newRow("open twice") << QStringList{"open", "open"} << QStringList{"true", "false"};
        // The first attempt failing is the device missing: the link must hear it.
        QTest::newRow("refused at once")
            << QStringList{"open", "failed", "failed"} << QStringList{"true", "Gone", "-"};
        // The first reopen starts an attempt, the second finds it running and waits. Its failure
        // is silent, as the loss is already told, but it frees the next reopen to connect again.
        // Only then does connected answer "Back".
        QTest::newRow("dropped, retried until back")
            << QStringList{"open",   "connected", "failed",    "reopen", "reopen",
                           "failed", "reopen",    "connected", "reopen"}
            << QStringList{"true", "-", "Gone", "Connect", "Wait", "-", "Connect", "Back", "Connected"};
        // Closing ends everything: a late report of the old attempt is news to nobody.
        QTest::newRow("closed while connecting")
            << QStringList{"open", "close", "failed", "connected", "reopen"}
            << QStringList{"true", "-", "-", "-", "Wait"};
        // close() also forgets the loss: after the second open the connection is a first one
        // again, "-", and the next failure is told anew as "Gone".
        QTest::newRow("opened again after a loss")
            << QStringList{"open", "failed", "close", "open", "connected", "failed"}
            << QStringList{"true", "Gone", "-", "true", "-", "Gone"};
        // No reopen has started an attempt here, so connected changes nothing and the next reopen
        // still answers "Connect".
        QTest::newRow("a stray connect while lost") << QStringList{"open", "failed", "connected", "reopen"}
                                                    << QStringList{"true", "Gone", "-", "Connect"};
    }

    void goneAndBackAreToldOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        TcpLinkPolicy policy;
        QStringList got;
        for (const QString &step : std::as_const(steps))
            got << run(policy, step);
        QCOMPARE(got, answers);
    }
};

QTEST_GUILESS_MAIN(TestTcpPolicy)
#include "tst_tcppolicy.moc"
