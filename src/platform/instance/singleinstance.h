#pragma once

// One program at a time for each user and profile: the first start listens on a local
// socket; a later start hands it its command line (and the folder it was
// typed in) and ends, instead of opening a second window that fights for
// the serial port. Only the same user reaches the socket.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace oxel {

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    struct Address
    {
        QString serverName; // the local socket (a path on Unix, a pipe name on Windows)
        QString lockFile;   // held while a start looks and claims, so two starts cannot both win
    };

    enum class Start {
        First,         // no other program runs: this one listens now
        Raised,        // the running program took this start's command line
        Refused,       // the running program could not use all of it: refusal()
        RaisedOnly,    // an older running program raised its window and knows no command lines
        AlreadyRunning // a program runs but did not answer
    };

    // A later start's command line, as QCoreApplication::arguments() gives
    // it, and the folder it was started in.
    struct Handover
    {
        QStringList arguments;
        QString workingDirectory;
    };
    // What the running program does with a handed-over start: the text of
    // what it could not use, or empty.
    using StartHandler = std::function<QString(const Handover &)>;

    // Longer requests are cut off: no later start's command line comes near.
    static constexpr qint64 MaxRequestBytes = 64 * 1024;

    // Per user and profile (empty: the factory profile, whose names stay
    // "oxel-display"): the runtime folder (XDG_RUNTIME_DIR) on Unix, the
    // user's name in the pipe's name on Windows.
    static Address defaultAddress(const QString &profile = {});

    explicit SingleInstance(Address address,
                            std::chrono::milliseconds answerTimeout = std::chrono::seconds(5),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands this start to a running program, or becomes the running
    // program. Blocks for at most a few answer timeouts: meant for the
    // start, before any window exists.
    Start claim(const Handover &handover = {});
    // The running program's answer to a start it refused.
    QString refusal() const { return m_refusal; }

    bool listening() const { return m_server.isListening(); }

    // Without a handler, a later start only raises: raiseRequested().
    void setStartHandler(StartHandler handler) { m_startHandler = std::move(handler); }

Q_SIGNALS:
    // Another start asked this program to show its setup window.
    void raiseRequested();

private:
    enum class Answer { NobodyThere, Raised, Refused, RaisedOnly, Closed, NoAnswer };
    Answer askRunning(const Handover &handover);
    Answer ask(const QByteArray &request);
    bool listen();
    void answer();
    QByteArray answerRequest(const QByteArray &line);

    Address m_address;
    std::chrono::milliseconds m_answerTimeout;
    QLocalServer m_server;
    StartHandler m_startHandler;
    QString m_refusal;
};

} // namespace oxel
