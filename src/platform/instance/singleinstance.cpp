/*
 * Lets a later start reach the running program over a local socket and hand it a command line.
 * claim() is the calling side: under a lock file it asks through askRunning() and ask(), and goes
 * on to listen() when nobody is there. answer() and answerRequest() are the running side, driven
 * by the server's newConnection signal, so replies need that program's event loop to turn. Request
 * and answer are one line each, matched by their prefixes, with the variable part in Base64.
 */
#include "platform/instance/singleinstance.h"

#include "platform/seams/logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace oxel {

namespace {

// One line each way. A start that only wants the window raised (an older
// program's) still says "raise".
const QByteArray RaiseRequest = "raise\n";
const QByteArray StartRequest = "start ";
const QByteArray RaisedAnswer = "raised\n";
const QByteArray RefusedAnswer = "refused ";

// Base64 keeps a newline inside an argument or folder name from ending the request early, since
// the reader takes the first newline as its end.
QByteArray startRequest(const SingleInstance::Handover &handover)
{
    const QJsonObject request{{QStringLiteral("arguments"), QJsonArray::fromStringList(handover.arguments)},
                              {QStringLiteral("folder"), handover.workingDirectory}};
    return StartRequest + QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64() + '\n';
}

// Gives nothing unless the line holds a JSON object with at least one argument, all of them
// strings. A missing folder is accepted and becomes an empty text.
std::optional<SingleInstance::Handover> readStartRequest(const QByteArray &line)
{
    const QByteArray encoded = line.mid(StartRequest.size()).trimmed();
    // Without the abort option Qt skips characters outside the alphabet, and a damaged request
    // could decode to something else.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject request = document.object();
    SingleInstance::Handover handover;
    for (const auto &argument : request.value(QStringLiteral("arguments")).toArray()) {
        if (!argument.isString())
            return std::nullopt;
        handover.arguments << argument.toString();
    }
    handover.workingDirectory = request.value(QStringLiteral("folder")).toString();
    if (handover.arguments.isEmpty())
        return std::nullopt;
    return handover;
}

// The socket's file is the user's alone already; the peer's user id is
// checked all the same, where the system tells it.
bool sameUser(const QLocalSocket &socket)
{
#ifdef Q_OS_LINUX
    ucred peer{};
    socklen_t length = sizeof peer;
    // If the system does not tell the peer's id, the peer counts as another user.
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

SingleInstance::Address SingleInstance::defaultAddress(const QString &profile)
{
    // A profile's name never holds a dot, so no profile's key is another's.
    const QString base =
        profile.isEmpty() ? QStringLiteral("oxel-display") : QStringLiteral("oxel-display.") + profile;
#ifdef Q_OS_WIN
    // Pipe names are shared by the whole machine, so the user's name keeps two users' programs
    // apart.
    const QString user = qEnvironmentVariable("USERNAME");
    return {QStringLiteral("%1-%2").arg(base, user), QDir::temp().filePath(base + QStringLiteral(".lock"))};
#else
    const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    return {runtime.filePath(base + QStringLiteral(".socket")),
            runtime.filePath(base + QStringLiteral(".lock"))};
#endif
}

SingleInstance::SingleInstance(Address address, std::chrono::milliseconds answerTimeout, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_answerTimeout(answerTimeout)
{
    // Has to be set before listen(), which creates the socket with these access rights.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::claim(const Handover &handover)
{
    // Without the lock two starts at the same moment could each find nobody,
    // and the later one would take the socket away from the earlier.
    QLockFile lock(m_address.lockFile);
    // The lock is released when claim() returns, so it spans both the question and listen().
    if (!lock.tryLock(int(m_answerTimeout.count())))
        qCWarning(lcStart) << "cannot lock" << m_address.lockFile << lock.error() << "- looking anyway";

    switch (askRunning(handover)) {
    case Answer::Raised: return Start::Raised;
    case Answer::Refused: return Start::Refused;
    case Answer::RaisedOnly: return Start::RaisedOnly;
    case Answer::Closed:
    case Answer::NoAnswer: return Start::AlreadyRunning;
    case Answer::NobodyThere: break;
    }
    if (listen())
        return Start::First;
    // Another program can still have taken the address since the question, for instance when the
    // lock was not obtained.
    if (m_server.serverError() == QAbstractSocket::AddressInUseError)
        return Start::AlreadyRunning;
    // Better a program that cannot be reached by later starts than none.
    qCWarning(lcStart) << "cannot listen at" << m_address.serverName << m_server.errorString()
                       << "- later starts will not find this one";
    return Start::First;
}

SingleInstance::Answer SingleInstance::askRunning(const Handover &handover)
{
    if (handover.arguments.isEmpty())
        return ask(RaiseRequest);
    const Answer answer = ask(startRequest(handover));
    if (answer != Answer::Closed)
        return answer;
    // A program of an older version ends the talk at a request it does not
    // know; its window it still raises.
    qCInfo(lcStart) << "the running program takes no command lines: asking it to raise its window";
    // This second question opens a new connection with a full timeout of its own. Anything but a
    // raised window ends as AlreadyRunning in claim().
    return ask(RaiseRequest) == Answer::Raised ? Answer::RaisedOnly : Answer::NoAnswer;
}

SingleInstance::Answer SingleInstance::ask(const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(m_address.serverName);
    // One deadline covers connecting and waiting for the answer: with 5 s, a connection that took
    // 1 s leaves 4 s for the reply.
    const QDeadlineTimer deadline(m_answerTimeout);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        const auto error = socket.error();
        qCDebug(lcStart) << "no program at" << m_address.serverName << socket.errorString();
        // Nothing there, or a socket left behind by a program that ended badly.
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            return Answer::NobodyThere;
        return Answer::NoAnswer;
    }
    socket.write(request);
    // The answer may arrive in pieces, so this waits for a complete line, not merely for some
    // bytes.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // A peer that hangs up in time, without a line, has turned the request down;
            // askRunning() then falls back to the plain raise request.
            if (socket.error() == QLocalSocket::PeerClosedError && !deadline.hasExpired())
                return Answer::Closed;
            qCWarning(lcStart) << "the running program did not answer:" << socket.errorString();
            return Answer::NoAnswer;
        }
    }
    const QByteArray line = socket.readLine(MaxRequestBytes);
    if (line == RaisedAnswer)
        return Answer::Raised;
    if (line.startsWith(RefusedAnswer)) {
        m_refusal = QString::fromUtf8(QByteArray::fromBase64(line.mid(RefusedAnswer.size()).trimmed()));
        return Answer::Refused;
    }
    return Answer::NoAnswer;
}

bool SingleInstance::listen()
{
    // On Unix a socket file left by a crashed program would make listen() fail. Removing it also
    // cuts off a living program from later starts, so this must follow an answer of NobodyThere.
    QLocalServer::removeServer(m_address.serverName);
    if (!m_server.listen(m_address.serverName))
        return false;
    qCDebug(lcStart) << "waiting for later starts at" << m_server.fullServerName();
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            qCWarning(lcStart) << "a start of another user knocked: not answered";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A caller that says nothing, or never ends its line, is not waited for.
        socket->setReadBufferSize(MaxRequestBytes);
        // The socket is the timer's context, so nothing fires once it is deleted. With a 5 s
        // timeout the talk is cut after 10 s, later than a caller with the same timeout gives up.
        QTimer::singleShot(m_answerTimeout * 2, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Once the buffer is full Qt reads no further, so a line that has not ended within
                // 65536 bytes would never complete.
                if (socket->bytesAvailable() >= MaxRequestBytes) {
                    qCWarning(lcStart) << "a later start's request is too long: not answered";
                    socket->abort();
                }
                return;
            }
            socket->write(answerRequest(socket->readLine(MaxRequestBytes)));
            // Unlike abort(), this sends the pending answer before closing. When answerRequest()
            // gave nothing, the caller just sees the connection close.
            socket->disconnectFromServer();
        });
    }
}

QByteArray SingleInstance::answerRequest(const QByteArray &line)
{
    const bool raiseOnly = line == RaiseRequest;
    std::optional<Handover> handover;
    if (!raiseOnly && line.startsWith(StartRequest))
        handover = readStartRequest(line);
    if (!raiseOnly && !handover) {
        qCWarning(lcStart) << "a request not understood:" << line.left(80);
        return {};
    }
    // A start request is decoded before this point even without a handler, so a malformed one gets
    // no answer instead of raising the window.
    if (raiseOnly || !m_startHandler) {
        qCDebug(lcStart) << "another start asks for the setup window";
        Q_EMIT raiseRequested();
        return RaisedAnswer;
    }
    qCDebug(lcStart) << "another start hands over its command line";
    // The handler runs while the caller waits, so its time counts against the caller's deadline.
    // An empty text means that everything was used.
    const QString refusal = m_startHandler(*handover);
    if (refusal.isEmpty())
        return RaisedAnswer;
    return RefusedAnswer + refusal.toUtf8().toBase64() + '\n';
}

} // namespace oxel
