#pragma once

// A broker of the test's own: Debian's mosquitto with a configuration in a
// temporary folder, on free loopback ports (MQTT, and WebSockets where
// asked, which may serve a folder over HTTP as well), never the system's
// broker. mosquitto 2.0 serves the folder on its WebSockets listener; 2.1's
// own WebSockets serve none, so there the folder gets an http_api listener
// of its own: httpPort() says where. stop() and start() again keep the
// ports, as a restarted broker would. Ends with the test, also when the
// test crashes.

#include "freeports.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace oxel::testing {

class MosquittoBroker
{
public:
    struct Options
    {
        bool websockets = false;
        QString httpDir;     // served on the WebSockets listener
        QString extraConfig; // appended as it is (a bridge, say)
    };

    MosquittoBroker() = default;
    explicit MosquittoBroker(Options options)
        : m_options(std::move(options))
    {
    }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    static QString executable()
    {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
        return onPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin"})
                                : onPath;
    }

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    quint16 webSocketPort() const { return m_wsPort; }
    quint16 httpPort() const { return m_httpPort ? m_httpPort : m_wsPort; }

    // The broker's version as {major, minor}, from its usage text; {0, 0}
    // when it cannot be told.
    static std::pair<int, int> version()
    {
        QProcess probe;
        probe.start(executable(), {QStringLiteral("-h")});
        probe.waitForFinished(10000);
        const QString text = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("mosquitto version (\\d+)\\.(\\d+)")).match(text);
        return m.hasMatch() ? std::pair{m.captured(1).toInt(), m.captured(2).toInt()} : std::pair{0, 0};
    }
    const QString &error() const { return m_error; }
    QString log() const
    {
        QFile f(m_folder.filePath(QStringLiteral("broker.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    bool start()
    {
        if (!m_folder.isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (executable().isEmpty())
            return fail(QStringLiteral("mosquitto is not installed"));
        const bool ownHttpListener =
            m_options.websockets && !m_options.httpDir.isEmpty() && version() >= std::pair{2, 1};
        if (!m_port) {
            const QList<quint16> ports = freePorts(3);
            if (ports.isEmpty())
                return fail(QStringLiteral("no free loopback port"));
            m_port = ports[0];
            if (m_options.websockets)
                m_wsPort = ports[1];
            if (ownHttpListener)
                m_httpPort = ports[2];
        }
        QString config =
            QStringLiteral("per_listener_settings false\nallow_anonymous true\npersistence false\n"
                           "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
                           "log_type information\nlistener %1 127.0.0.1\n")
                .arg(m_port);
        // As root the broker would change to its own user, who cannot read
        // the test's folders.
        if (::geteuid() == 0)
            config += QStringLiteral("user root\n");
        if (m_options.websockets) {
            config += QStringLiteral("listener %1 127.0.0.1\nprotocol websockets\n").arg(m_wsPort);
            if (ownHttpListener)
                config += QStringLiteral("listener %1 127.0.0.1\nprotocol http_api\n").arg(m_httpPort);
            if (!m_options.httpDir.isEmpty())
                config += QStringLiteral("http_dir %1\n").arg(m_options.httpDir);
        }
        config += m_options.extraConfig;
        QFile file(m_folder.filePath(QStringLiteral("mosquitto.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return fail(QStringLiteral("cannot write the configuration"));
        file.close();

        m_process = std::make_unique<QProcess>();
        m_process->setStandardErrorFile(m_folder.filePath(QStringLiteral("broker.log")), QIODevice::Append);
        m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process->start(executable(), {QStringLiteral("-c"), file.fileName()});
        if (!m_process->waitForStarted(10000))
            return fail(QStringLiteral("mosquitto did not start: ") + m_process->errorString());
        const auto listeningOrGone = [&] {
            if (m_process->state() != QProcess::Running)
                return true;
            return accepts(m_port) && (!m_wsPort || accepts(m_wsPort)) &&
                   (!m_httpPort || accepts(m_httpPort));
        };
        const bool up = QTest::qWaitFor(listeningOrGone, 20000);
        if (!up || m_process->state() != QProcess::Running)
            return fail(QStringLiteral("mosquitto does not listen: ") + log());
        return true;
    }

    // Ends the broker as an operator would (SIGTERM).
    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }

    static quint16 freePort() { return freePorts(1).value(0); }

private:
    static bool accepts(quint16 port)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    Options m_options;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    quint16 m_wsPort = 0;
    quint16 m_httpPort = 0;
    QString m_error;
};

} // namespace oxel::testing
