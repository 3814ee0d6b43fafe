/*
 * Turns a port entry's text into a host and port and back, and builds the German tool tip that
 * shows the result. The prefix test and the parser trim alike and share one scheme constant, so an
 * entry that parses also passes the test, while a malformed one may pass the test and still fail
 * to parse. No state is kept and nothing is looked up on the network.
 */
#include "platform/core/tcpaddress.h"

#include <QStringList>

namespace oxel {

namespace {

const QLatin1String Scheme("tcp://");

} // namespace

QString TcpAddress::text() const
{
    // The parser lets a colon into the host only from brackets, so they are put back here: "::1"
    // with port 4001 gives "[::1]:4001".
    if (host.contains(QLatin1Char(':')))
        return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

bool isTcpEntry(const QString &entry)
{
    return entry.trimmed().startsWith(Scheme, Qt::CaseInsensitive);
}

std::optional<TcpAddress> parseTcpAddress(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    if (!trimmed.startsWith(Scheme, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = trimmed.mid(Scheme.size());

    QString host;
    QString port;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        // The size check comes before the index, so an entry ending at the bracket is refused and
        // not read past its end. In "[::1]:4001" the bracket closes at 4, the host is the 3
        // characters from 1, and the port starts at 6.
        if (close < 0 || close + 1 >= rest.size() || rest[close + 1] != QLatin1Char(':'))
            return std::nullopt;
        host = rest.mid(1, close - 1);
        port = rest.mid(close + 2);
        if (!host.contains(QLatin1Char(':')))
            return std::nullopt;
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        host = rest.left(colon);
        port = rest.mid(colon + 1);
        // Unbracketed colons would leave the port in doubt.
        if (host.contains(QLatin1Char(':')))
            return std::nullopt;
    }
    if (host.isEmpty())
        return std::nullopt;
    for (const QChar c : std::as_const(host)) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('[') || c == QLatin1Char(']') ||
            c == QLatin1Char('@'))
            return std::nullopt;
    }
    // Five characters at most keep toInt() from overflowing; 99999 still gets through here and
    // fails the range check below.
    if (port.isEmpty() || port.size() > 5)
        return std::nullopt;
    // toInt() alone would also take a sign or surrounding spaces, so "+80" has to be refused here.
    for (const QChar c : std::as_const(port)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int number = port.toInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    return TcpAddress{host, quint16(number)};
}

QString tcpPortToolTip(int portNumber, const QString &entry, TcpConnection connection)
{
    QStringList lines;
    const std::optional<TcpAddress> address = parseTcpAddress(entry);
    // A good address is shown as it was understood, a malformed one as it was typed.
    if (address)
        lines << QStringLiteral("Anschluss %1: Netzwerkadresse %2").arg(portNumber).arg(address->text());
    else
        lines << QStringLiteral("Anschluss %1: %2").arg(portNumber).arg(entry.trimmed());
    lines << QStringLiteral("eingetragen in der Einstellung, Abschnitt „Ports“, Schlüssel „%1“")
                 .arg(portNumber);
    if (!address) {
        lines << QStringLiteral("keine Netzwerkadresse der Form tcp://Rechner:Port");
        return lines.join(QLatin1Char('\n'));
    }
    switch (connection) {
    case TcpConnection::NotChosen: lines << QStringLiteral("nicht verbunden"); break;
    case TcpConnection::Connecting: lines << QStringLiteral("Verbindung wird aufgebaut"); break;
    case TcpConnection::Connected: lines << QStringLiteral("verbunden"); break;
    case TcpConnection::NotConnected:
        lines << QStringLiteral("nicht verbunden; neuer Versuch jede Sekunde");
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace oxel
