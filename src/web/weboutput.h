#pragma once

// The web output as the operator sets it up (the "Netzwerk" menu): on or
// off, the port, who may connect, and what to open in a browser. Stored in
// the settings store, section "Web": "Enabled" ("false"), "Port" ("8080"),
// "Scope" ("local" = this computer only, or "network" = every interface),
// "PerClient" ("32": connections one address may hold, 1..1000) and
// "AllowedOrigins" (empty: web pages of other servers whose scripts may
// open /live, as "http://host:port", separated by commas).
//
// For the menu:
//   setEnabled(bool), setPort(quint16), setScope(Scope): each applies at
//     once (a running server moves to the new port or scope);
//   state(): Off, Running or Failed; errorText(): why it failed, in German,
//     for the menu to show ("Port 8080 ist schon belegt. ...");
//   statusText(): one line for the menu ("Aus", "Läuft auf Port 8080",
//     or the error);
//   urls(): the addresses to open, one per address of this computer that a
//     viewer can reach (just http://127.0.0.1:PORT/ for "local"); empty
//     unless running. Each page also has /overlay beside it.
//   changed() fires after any of these changed; viewerCount() and
//     viewerCountChanged() tell how many browsers watch /live.
// Nothing here shows a message box; the menu decides how to show errorText.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

class QThread;

#include <functional>
#include <memory>

namespace oxel {

class Board;
class KeyValueStore;
class WebFeed;
class ControlChannel;
class WebServer;

class WebOutput : public QObject
{
    Q_OBJECT

public:
    // What the audience sees and the message, for the feed's messages.
    void setShown(const QString &screen, const QString &text);

    enum class Scope : quint8 { Local, Network };
    enum class State : quint8 { Off, Running, Failed };

    static constexpr quint16 DefaultPort = 8080;
    static constexpr int DefaultPerClient = 32;
    // The port taken when the store names none: DefaultPort, or for a
    // profile 8080 plus its number (set before restoreSettings).
    void setFactoryPort(quint16 port) { m_factoryPort = port; }

    // `composedLayout` gives the layout of the last composition (-1 before
    // the first), `midFrame` whether the decoder is inside a frame.
    WebOutput(Board &board, std::function<int()> composedLayout, std::function<bool()> midFrame,
              QObject *parent = nullptr);
    ~WebOutput() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // 0 takes any free port (for tests); the menu offers 1..65535.
    quint16 port() const { return m_port; }
    void setPort(quint16 port);
    Scope scope() const { return m_scope; }
    void setScope(Scope scope);
    // Connections one address may hold ("PerClient", 1..1000).
    int perClient() const { return m_perClient; }
    void setPerClient(int connections);

    State state() const { return m_state; }
    QString errorText() const { return m_errorText; }
    QString statusText() const;
    QStringList urls() const;
    // The port the server listens on (differs from port() only for port 0).
    quint16 listeningPort() const;
    // Viewers of /live now.
    int viewerCount() const;
    // The running server (in its own thread); null unless running.
    WebServer *server() const { return m_server; }
    // The control API's channel for every server from now on (not owned).
    void setControl(ControlChannel *control) { m_control = control; }

    void restoreSettings(const KeyValueStore &store);
    void storeSettings(KeyValueStore &store) const;

    // The addresses to open for `scope` on `port`, given this computer's
    // addresses: loopback for "local"; for "network" every address but
    // loopback and IPv6 link-local (a browser cannot use those as typed).
    static QStringList viewerUrls(Scope scope, quint16 port, const QList<QHostAddress> &addresses);

    static QString scopeName(Scope scope);

Q_SIGNALS:
    void changed();
    // Viewers of /live came or went (queued from the server's thread).
    void viewerCountChanged(int viewers);

private:
    void apply();
    void stop();

    Board &m_board;
    std::function<int()> m_composedLayout;
    std::function<bool()> m_midFrame;
    bool m_enabled = false;
    quint16 m_factoryPort = DefaultPort;
    quint16 m_port = DefaultPort;
    Scope m_scope = Scope::Local;
    int m_perClient = DefaultPerClient;
    QStringList m_allowedOrigins;
    State m_state = State::Off;
    QString m_errorText;
    // The feed is a viewer of the board on the GUI thread; the server runs in
    // a thread of its own, so no viewer, request or socket ever costs the
    // display's event loop a turn.
    std::unique_ptr<WebFeed> m_feed;
    QString m_screen = QStringLiteral("board");
    QString m_shownText;
    WebServer *m_server = nullptr;
    ControlChannel *m_control = nullptr;
    QThread *m_thread = nullptr;
    quint16 m_listeningPort = 0;
};

} // namespace oxel
