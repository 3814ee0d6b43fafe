#pragma once

// Requests from outside to end the program (SIGTERM from a shutdown or a
// service manager, SIGHUP from a closed terminal, SIGINT from Ctrl+C),
// delivered as a signal on the event loop, so the program ends the way
// closing the setup window ends it and keeps the setup. Without this those
// signals end the process on the spot and whatever was set since the start
// is lost.
//
// After the first request each of these signals has its usual effect again:
// a program that does not manage to end can still be stopped.
//
// One object at a time; elsewhere than on Unix it never fires.

#include <QObject>

class QSocketNotifier;

namespace oxel {

class TerminationRequests : public QObject
{
    Q_OBJECT

public:
    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;

Q_SIGNALS:
    // `signalNumber` is the one that asked (SIGTERM ...).
    void requested(int signalNumber);

private:
    void take();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace oxel
