#pragma once

// A second broker implementation of the test's own: aedes (MQTT 3.1.1
// only) under Debian's node, on a free loopback port, in memory. The pinned
// package is installed into the build folder by tests/support/aedes/
// install.sh (OXEL_AEDES_DIR); without it available() is false and the
// tests that need it skip. Ends with the test, also when the test crashes.

#include "freeports.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <utility>

#include <csignal>
#include <sys/prctl.h>

namespace oxel::testing {

class AedesBroker
{
public:
    AedesBroker() = default;
    // Only this "user:password" (and "reader" with the same password, who
    // may not publish) gets in.
    explicit AedesBroker(QString account)
        : m_account(std::move(account))
    {
    }
    ~AedesBroker() { stop(); }
    AedesBroker(const AedesBroker &) = delete;
    AedesBroker &operator=(const AedesBroker &) = delete;

    static QString folder() { return QStringLiteral(OXEL_AEDES_DIR); }
    static QString node()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        return node.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("nodejs")) : node;
    }
    static bool available()
    {
        return !node().isEmpty() &&
               QFile::exists(QDir(folder()).filePath(QStringLiteral("node_modules/aedes")));
    }

    quint16 port() const { return m_port; }
    const QString &error() const { return m_error; }

    bool start()
    {
        if (!available())
            return fail(QStringLiteral("aedes is not installed (tests/support/aedes/install.sh)"));
        if (!m_port)
            m_port = freePorts(1).value(0);
        if (!m_port)
            return fail(QStringLiteral("no free loopback port"));
        m_process = std::make_unique<QProcess>();
        m_process->setWorkingDirectory(folder());
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QStringList arguments{QDir(folder()).filePath(QStringLiteral("aedes-broker.js")),
                              QString::number(m_port)};
        if (!m_account.isEmpty())
            arguments.append(m_account);
        m_process->start(node(), arguments);
        if (!m_process->waitForStarted(10000))
            return fail(QStringLiteral("node did not start: ") + m_process->errorString());
        const bool up = QTest::qWaitFor(
            [&] { return m_process->state() != QProcess::Running || m_process->canReadLine(); }, 20000);
        const QByteArray line = m_process->readLine().trimmed();
        if (!up || line != "listening " + QByteArray::number(m_port))
            return fail(QStringLiteral("aedes does not listen: ") +
                        QString::fromLocal8Bit(m_process->readAllStandardError()));
        return true;
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }

private:
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    QString m_account;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace oxel::testing
