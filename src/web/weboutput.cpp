/*
 * Runs the web server that shows the board to browsers and keeps its settings, status text and
 * list of URLs. Changing the on/off switch, port, scope or per-client limit leads to apply(),
 * which tears down the running server and feed and builds new ones, so such a change drops open
 * connections. The server works in its own thread but reads from a WebFeed that stays on this
 * object's thread. Teardown therefore has a fixed order: first the server and its thread, then the
 * feed.
 */
#include "web/weboutput.h"

#include "platform/seams/keyvaluestore.h"
#include "platform/seams/logging.h"
#include "web/webfeed.h"
#include "web/webserver.h"

#include <QNetworkInterface>
#include <QThread>

#include <algorithm>

namespace oxel {

namespace {

const QString Section = QStringLiteral("Web");

// Maps the two errors an operator can cure by choosing another port to fixed advice; other errors
// carry the socket's own text in `detail`.
QString failureText(QAbstractSocket::SocketError error, quint16 port, const QString &detail)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("Port %1 ist schon belegt. Bitte einen anderen Port wählen.").arg(port);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Port %1 darf dieses Programm nicht öffnen. Bitte einen Port ab 1024 wählen.")
            .arg(port);
    default: return QStringLiteral("Der Webserver konnte nicht starten: %1").arg(detail);
    }
}

} // namespace

WebOutput::WebOutput(Board &board, std::function<int()> composedLayout, std::function<bool()> midFrame,
                     QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_composedLayout(std::move(composedLayout))
    , m_midFrame(std::move(midFrame))
{
}

WebOutput::~WebOutput()
{
    // The thread must have ended before the members and child objects go: destroying a QThread
    // that still runs aborts the program.
    stop();
}

void WebOutput::setEnabled(bool enabled)
{
    // An unchanged value neither restarts the server nor emits changed(), so setting the same
    // value again does not retry a failed start.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    apply();
}

void WebOutput::setPort(quint16 port)
{
    if (port == m_port)
        return;
    m_port = port;
    apply();
}

void WebOutput::setScope(Scope scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    apply();
}

void WebOutput::setPerClient(int connections)
{
    // Clamped before the comparison: with the limit at 1000, a request for 5000 becomes 1000 and
    // causes no restart.
    connections = std::clamp(connections, 1, 1000);
    if (connections == m_perClient)
        return;
    m_perClient = connections;
    apply();
}

QString WebOutput::statusText() const
{
    switch (m_state) {
    case State::Off: return QStringLiteral("Aus");
    case State::Running: return QStringLiteral("Läuft auf Port %1").arg(listeningPort());
    case State::Failed: return m_errorText;
    }
    return {};
}

QStringList WebOutput::urls() const
{
    if (m_state != State::Running)
        return {};
    return viewerUrls(m_scope, listeningPort(), QNetworkInterface::allAddresses());
}

quint16 WebOutput::listeningPort() const
{
    return m_server ? m_listeningPort : 0;
}

int WebOutput::viewerCount() const
{
    return m_server ? m_server->viewerCount() : 0;
}

// Stops whatever runs and starts what the settings ask for now.
void WebOutput::apply()
{
    // The old server has to release its port first, or a restart on the same port would find it in
    // use.
    stop();
    m_errorText.clear();
    if (m_enabled) {
        m_feed = std::make_unique<WebFeed>(m_board, m_composedLayout, m_midFrame);
        // A new feed starts with its own defaults, so it is given the screen and text last passed
        // to setShown().
        m_feed->setShown(m_screen, m_shownText);
        WebLimits limits;
        limits.gate.maxPerClient = m_perClient;
        limits.localHostsOnly = m_scope == Scope::Local;
        for (const QString &origin : m_allowedOrigins)
            limits.allowedOrigins.append(origin.toUtf8());
        auto server = std::make_unique<WebServer>(*m_feed, limits);
        server->setControl(m_control);
        const QHostAddress address =
            m_scope == Scope::Local ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
        // Listening here says at once whether the port can be had.
        if (server->listen(address, m_port)) {
            // Kept as a copy so that listeningPort() need not ask the server once it lives in the
            // other thread.
            m_listeningPort = server->port();
            m_thread = new QThread(this);
            m_thread->setObjectName(QStringLiteral("web output"));
            // From here the unique_ptr no longer owns the server; the connection to the thread's
            // finished signal deletes it.
            m_server = server.release();
            m_server->moveToThread(m_thread);
            connect(m_thread, &QThread::finished, m_server, &QObject::deleteLater);
            connect(m_server, &WebServer::viewerCountChanged, this, &WebOutput::viewerCountChanged);
            m_thread->start();
            m_state = State::Running;
        } else {
            m_errorText = failureText(server->error(), m_port, server->errorString());
            // The server refers to the feed, so it goes before stop() resets the feed. Failed is
            // set after stop(), which would overwrite it with Off.
            server.reset();
            stop();
            m_state = State::Failed;
        }
    }
    Q_EMIT changed();
}

void WebOutput::stop()
{
    if (m_thread) {
        // The server goes in its own thread as that thread ends.
        m_thread->quit();
        // Blocks until the thread has ended and the server's deferred deletion has run; only then
        // may the thread object and the feed be destroyed.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        m_server = nullptr;
    }
    m_feed.reset();
    m_state = State::Off;
}

void WebOutput::restoreSettings(const KeyValueStore &store)
{
    const bool enabled = store.read(Section, QStringLiteral("Enabled"), QStringLiteral("false"))
                             .trimmed()
                             .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    const uint port =
        store.read(Section, QStringLiteral("Port"), QString::number(m_factoryPort)).trimmed().toUInt(&ok);
    const QString scope =
        store.read(Section, QStringLiteral("Scope"), scopeName(Scope::Local)).trimmed().toLower();

    // The members are set directly, since each setter would restart the server; one apply() at the
    // end covers them all.
    m_enabled = enabled;
    // The range is checked before the cast: 70000 would otherwise wrap to 4464. A stored 0 also
    // gives the factory port.
    m_port = ok && port >= 1 && port <= 65535 ? quint16(port) : m_factoryPort;
    m_scope = scope == scopeName(Scope::Network) ? Scope::Network : Scope::Local;
    const int perClient = store.read(Section, QStringLiteral("PerClient"), QString::number(DefaultPerClient))
                              .trimmed()
                              .toInt(&ok);
    // Unlike setPerClient(), which clamps, an out-of-range value falls back to the default: a
    // stored 5000 gives 32, not 1000.
    m_perClient = ok && perClient >= 1 && perClient <= 1000 ? perClient : DefaultPerClient;
    m_allowedOrigins.clear();
    for (const QString &origin : store.read(Section, QStringLiteral("AllowedOrigins"), QString()).split(u','))
        if (!origin.trimmed().isEmpty())
            m_allowedOrigins.append(origin.trimmed());
    apply();
}

void WebOutput::storeSettings(KeyValueStore &store) const
{
    store.write(Section, QStringLiteral("Enabled"),
                m_enabled ? QStringLiteral("true") : QStringLiteral("false"));
    // Writes the configured port, not the one listened on, so a port of 0 is stored as 0.
    store.write(Section, QStringLiteral("Port"), QString::number(m_port));
    store.write(Section, QStringLiteral("Scope"), scopeName(m_scope));
    store.write(Section, QStringLiteral("PerClient"), QString::number(m_perClient));
    store.write(Section, QStringLiteral("AllowedOrigins"), m_allowedOrigins.join(QStringLiteral(",")));
}

QString WebOutput::scopeName(Scope scope)
{
    return scope == Scope::Network ? QStringLiteral("network") : QStringLiteral("local");
}

QStringList WebOutput::viewerUrls(Scope scope, quint16 port, const QList<QHostAddress> &addresses)
{
    if (scope == Scope::Local)
        return {QStringLiteral("http://127.0.0.1:%1/").arg(port)};
    QStringList urls;
    for (const QHostAddress &a : addresses) {
        if (a.isLoopback() || a.isNull() || a.isLinkLocal() || a.isMulticast())
            continue;
        QHostAddress plain = a;
        // Without the scope id, one address seen on two interfaces yields the same URL, which the
        // check below adds once.
        plain.setScopeId({});
        // IPv6 addresses contain colons, so brackets must separate them from the port.
        const QString host = plain.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + plain.toString() + QLatin1Char(']')
                                 : plain.toString();
        const QString url = QStringLiteral("http://%1:%2/").arg(host).arg(port);
        if (!urls.contains(url))
            urls.append(url);
    }
    return urls;
}

void WebOutput::setShown(const QString &screen, const QString &text)
{
    // Remembered even while no feed exists, for apply() to hand to the next one.
    m_screen = screen;
    m_shownText = text;
    if (m_feed)
        m_feed->setShown(screen, text);
}

} // namespace oxel
