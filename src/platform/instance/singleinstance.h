#pragma once

// One program at a time for each user and profile: the first start listens on a local
// socket; a later start asks it to bring its setup window to the front and
// ends, instead of opening a second window that fights for the serial port.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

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
        Raised,        // the running program was asked and answered
        AlreadyRunning // a program runs but did not answer
    };

    // Per user and profile (empty: the factory profile, whose names stay
    // "oxel-display"): the runtime folder (XDG_RUNTIME_DIR) on Unix, the
    // user's name in the pipe's name on Windows.
    static Address defaultAddress(const QString &profile = {});

    explicit SingleInstance(Address address,
                            std::chrono::milliseconds answerTimeout = std::chrono::seconds(5),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Asks a running program to raise its setup window, or becomes the
    // running program. Blocks for at most a few answer timeouts: meant for
    // the start, before any window exists.
    Start claim();

    bool listening() const { return m_server.isListening(); }

Q_SIGNALS:
    // Another start asked this program to show its setup window.
    void raiseRequested();

private:
    enum class Answer { NobodyThere, Raised, NoAnswer };
    Answer askRunning() const;
    bool listen();
    void answer();

    Address m_address;
    std::chrono::milliseconds m_answerTimeout;
    QLocalServer m_server;
};

} // namespace oxel
