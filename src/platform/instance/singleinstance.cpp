/*
 * Settles which start becomes the running program by a short exchange over a local socket. claim()
 * takes the lock file, asks whoever listens at the address, and listens itself when nobody is
 * there. From then on the event loop brings later starts to answer(), which emits raiseRequested
 * and sends the reply that their askRunning() is waiting for. Request and reply are single lines
 * ended by a newline, which is how each side knows it has the whole text.
 */
#include "platform/instance/singleinstance.h"

#include "platform/seams/logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace oxel {

namespace {

const QByteArray RaiseRequest = "raise\n";
const QByteArray RaisedAnswer = "raised\n";

} // namespace

SingleInstance::Address SingleInstance::defaultAddress(const QString &profile)
{
    // A profile's name never holds a dot, so no profile's key is another's.
    const QString base =
        profile.isEmpty() ? QStringLiteral("oxel-display") : QStringLiteral("oxel-display.") + profile;
#ifdef Q_OS_WIN
    const QString user = qEnvironmentVariable("USERNAME");
    return {QStringLiteral("%1-%2").arg(base, user), QDir::temp().filePath(base + QStringLiteral(".lock"))};
#else
    const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // A profile named "hall" gives "oxel-display.hall.socket" and "oxel-display.hall.lock".
    return {runtime.filePath(base + QStringLiteral(".socket")),
            runtime.filePath(base + QStringLiteral(".lock"))};
#endif
}

SingleInstance::SingleInstance(Address address, std::chrono::milliseconds answerTimeout, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_answerTimeout(answerTimeout)
{
    // Has to be set before listen(), which applies it when the socket is created.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::claim()
{
    // Without the lock two starts at the same moment could each find nobody,
    // and the later one would take the socket away from the earlier.
    QLockFile lock(m_address.lockFile);
    if (!lock.tryLock(int(m_answerTimeout.count())))
        qCWarning(lcStart) << "cannot lock" << m_address.lockFile << lock.error() << "- looking anyway";

    // Only NobodyThere may go on to listen(), because that removes the name first and would cut
    // off a program that is merely slow to answer.
    switch (askRunning()) {
    case Answer::Raised: return Start::Raised;
    case Answer::NoAnswer: return Start::AlreadyRunning;
    case Answer::NobodyThere: break;
    }
    if (listen())
        return Start::First;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError)
        return Start::AlreadyRunning;
    // Better a program that cannot be reached by later starts than none.
    qCWarning(lcStart) << "cannot listen at" << m_address.serverName << m_server.errorString()
                       << "- later starts will not find this one";
    return Start::First;
}

SingleInstance::Answer SingleInstance::askRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(m_address.serverName);
    // One deadline covers connecting and answering: of 5 seconds, a connection that takes 2 leaves
    // 3 for the reply.
    const QDeadlineTimer deadline(m_answerTimeout);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        const auto error = socket.error();
        qCDebug(lcStart) << "no program at" << m_address.serverName << socket.errorString();
        // Nothing there, or a socket left behind by a program that ended badly.
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            return Answer::NobodyThere;
        // A timeout or refused access does not show that the address is free, so it counts as a
        // program that is there.
        return Answer::NoAnswer;
    }
    socket.write(RaiseRequest);
    // The socket is a stream and may deliver the reply in pieces, so this waits for the newline.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            qCWarning(lcStart) << "the running program did not answer:" << socket.errorString();
            return Answer::NoAnswer;
        }
    }
    return socket.readLine() == RaisedAnswer ? Answer::Raised : Answer::NoAnswer;
}

bool SingleInstance::listen()
{
    // On Unix a socket file left by a crashed program would make listen() fail with the address in
    // use.
    QLocalServer::removeServer(m_address.serverName);
    if (!m_server.listen(m_address.serverName))
        return false;
    qCDebug(lcStart) << "waiting for later starts at" << m_server.fullServerName();
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // A pending connection is a child of the server and would otherwise stay until the server
        // goes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == RaiseRequest) {
                qCDebug(lcStart) << "another start asks for the setup window";
                Q_EMIT raiseRequested();
                socket->write(RaisedAnswer);
            }
            // Closing waits for written data to go out, so the reply still arrives. Any other line
            // is closed without one, which the asker takes as NoAnswer.
            socket->disconnectFromServer();
        });
    }
}

} // namespace oxel
