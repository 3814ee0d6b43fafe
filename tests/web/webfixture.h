#pragma once

// The running program's models with the web output's feed and server on
// loopback, a pseudo-terminal as the timing device on port 1, and clients
// as a browser would be: WebSocket viewers and plain HTTP requests.

#include "compose/testmeasurer.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "settings/fakes.h"
#include "setup/session.h"
#include "support/pseudoterminal.h"
#include "web/webfeed.h"
#include "web/webserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <map>
#include <memory>

namespace oxel::testing {

constexpr int Patience = 15'000;

// The running program's models, a pseudo-terminal as the timing device on
// port 1 and the board at the size the display window's load step gives it.
struct SessionRig
{
    SessionRig()
    {
        QSettings(settingsPath, QSettings::IniFormat).setValue(QStringLiteral("Ports/1"), device.slavePath());
        session.board.setWidth(windowId(), 28800);
        session.board.setHeight(windowId(), 16200);
        session.board.clearTexts();
    }

    void openPort() { session.link.selectPort(1); }
    void compose(int layout) { session.composer.composeDisplay(layout, session.layouts.captionTexts()); }

    PseudoTerminal device;
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
    QSerialPortAdapter port{[this] {
        const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
        return mapPortsNow(store);
    }};
    TestMeasurer measurer;
    test::FakeMessageBox messages;
    Session session{port, measurer, messages};
};

// With the web output's feed and server on loopback, on this thread.
struct WebFixture : SessionRig
{
    explicit WebFixture(const WebLimits &limits = {})
        : server(feed, limits)
    {
        listening = server.listen(QHostAddress::LocalHost, 0);
    }

    WebFeed feed{session.board, [this] { return session.composer.composedLayout(); },
                 [this] { return session.decoder.inFrame(); }};
    WebServer server;
    bool listening = false;
};

inline QJsonObject parseJson(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A page's view of the feed: every message, and the board it adds up to.
struct LiveViewer
{
    explicit LiveViewer(quint16 port)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject m = parseJson(text.toUtf8());
            // A sign of life only: nothing of the board.
            if (m.value(QStringLiteral("type")).toString() == QStringLiteral("heartbeat")) {
                ++heartbeats;
                return;
            }
            ++received;
            if (keepMessages)
                messages.append(m);
            for (const QJsonValue e : m.value(QStringLiteral("elements")).toArray())
                board[e.toObject().value(QStringLiteral("id")).toString()] = e.toObject();
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closeCode = int(socket.closeCode()); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port)));
    }

    bool waitForMessages(qsizetype count)
    {
        return QTest::qWaitFor([&] { return messages.size() >= count; }, Patience);
    }
    QJsonObject element(const QString &id) const
    {
        const auto it = board.find(id);
        return it == board.end() ? QJsonObject() : it->second;
    }

    QWebSocket socket;
    // Off where thousands of messages would weigh on the test's own memory.
    bool keepMessages = true;
    qsizetype received = 0;
    qsizetype heartbeats = 0;
    QList<QJsonObject> messages;
    std::map<QString, QJsonObject> board;
    int closeCode = -1;
};

// One HTTP exchange on a fresh connection: everything the server sent until
// it closed the connection.
inline QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, Patience))
        return {};
    socket.write(request);
    QByteArray got;
    // A server that never closes shows up as a missing or short answer.
    (void)QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        Patience);
    return got + socket.readAll();
}

struct HttpAnswer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

inline HttpAnswer parseAnswer(const QByteArray &raw)
{
    HttpAnswer a;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return a;
    const QList<QByteArray> lines = raw.first(end).split('\n');
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    a.status = status.size() > 1 ? status[1].toInt() : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            a.headers.insert(lines[i].first(colon).trimmed().toLower(), lines[i].sliced(colon + 1).trimmed());
    }
    a.body = raw.sliced(end + 4);
    return a;
}

// A frame as a client sends it: masked, the first byte (FIN, opcode) as given.
inline QByteArray maskedFrame(quint8 first, QByteArray payload)
{
    QByteArray out(1, char(first));
    const qsizetype n = payload.size();
    if (n < 126) {
        out += char(0x80 | n);
    } else {
        out += char(0x80 | 126);
        out += char(n >> 8);
        out += char(n & 0xff);
    }
    const QByteArray mask("\x12\x34\x56\x78", 4);
    for (qsizetype i = 0; i < n; ++i)
        payload[i] = char(payload[i] ^ mask[i % 4]);
    return out + mask + payload;
}

struct ServerFrame
{
    int opcode = -1;
    QByteArray payload;
};

// The server's frames at the front of `bytes` (unmasked, whole ones only).
inline QList<ServerFrame> serverFrames(const QByteArray &bytes)
{
    QList<ServerFrame> out;
    qsizetype at = 0;
    while (bytes.size() - at >= 2) {
        quint64 n = quint8(bytes[at + 1]) & 0x7f;
        qsizetype header = 2;
        if (n >= 126) {
            header = n == 126 ? 4 : 10;
            if (bytes.size() - at < header)
                break;
            n = 0;
            for (qsizetype i = 2; i < header; ++i)
                n = (n << 8) | quint8(bytes[at + i]);
        }
        if (quint64(bytes.size() - at - header) < n)
            break;
        out.append({quint8(bytes[at]) & 0x0f, bytes.sliced(at + header, qsizetype(n))});
        at += header + qsizetype(n);
    }
    return out;
}

} // namespace oxel::testing
