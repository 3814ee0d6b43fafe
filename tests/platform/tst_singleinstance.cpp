// One program at a time, on real local sockets in a folder of the test's
// own: the first start listens, a later one reaches it, a socket left behind
// by a crash does not stop a start, and a program that never answers is
// reported as running. Later starts run on a thread of their own, since they
// wait for the answer that this thread's event loop gives.

#include "platform/instance/singleinstance.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace oxel;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SingleInstance::Start)

namespace {

// claim() of a fresh SingleInstance on another thread, while this thread's
// event loop keeps running for the program that is asked.
SingleInstance::Start claimElsewhere(const SingleInstance::Address &address,
                                     std::chrono::milliseconds timeout)
{
    SingleInstance::Start start = SingleInstance::Start::First;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { start = SingleInstance(address, timeout).claim(); }));
    thread->start();
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 60000))
        qFatal("the later start never returned");
    thread->wait();
    return start;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_address = {m_dir->filePath(QStringLiteral("s")), m_dir->filePath(QStringLiteral("s.lock"))};
    }

    void laterStartsReachTheFirst()
    {
        SingleInstance first(m_address);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QVERIFY(first.listening());

        QCOMPARE(claimElsewhere(m_address, 30s), SingleInstance::Start::Raised);
        QCOMPARE(raised.count(), 1);
        QCOMPARE(claimElsewhere(m_address, 30s), SingleInstance::Start::Raised);
        QCOMPARE(raised.count(), 2);
        QVERIFY(first.listening());
    }

    void aStartAfterTheFirstEndedIsFirstAgain()
    {
        {
            SingleInstance first(m_address);
            QCOMPARE(first.claim(), SingleInstance::Start::First);
        }
        SingleInstance next(m_address);
        QCOMPARE(next.claim(), SingleInstance::Start::First);
    }

    void leftoversOfACrashDoNotStopAStart_data()
    {
        QTest::addColumn<bool>("socketFile");
        QTest::addColumn<bool>("lockFile");
        QTest::newRow("socket file") << true << false;
        QTest::newRow("lock file") << false << true;
        QTest::newRow("both") << true << true;
    }

    void leftoversOfACrashDoNotStopAStart()
    {
        QFETCH(bool, socketFile);
        QFETCH(bool, lockFile);
        // A crashed program's socket has nobody behind it; its lock file
        // names a process that no longer exists.
        if (socketFile) {
            QFile stale(m_address.serverName);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        if (lockFile) {
            QFile stale(m_address.lockFile);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("999999999\noxel-display\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        }
        SingleInstance start(m_address, 30s);
        QCOMPARE(start.claim(), SingleInstance::Start::First);
        QVERIFY(start.listening());
        QCOMPARE(claimElsewhere(m_address, 30s), SingleInstance::Start::Raised);
    }

    // A later start's command line and folder reach the running program's
    // handler as they were; its refusal comes back to the later start.
    void laterStartsHandTheirCommandLineOver_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("taken") << QString();
        QTest::newRow("refused") << QStringLiteral("--layout 9: ungültig\nzweite Zeile äöü");
    }

    void laterStartsHandTheirCommandLineOver()
    {
        QFETCH(QString, refusal);
        SingleInstance first(m_address);
        QList<SingleInstance::Handover> handed;
        first.setStartHandler([&](const SingleInstance::Handover &later) {
            handed << later;
            return refusal;
        });
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        QCOMPARE(first.claim(), SingleInstance::Start::First);

        const SingleInstance::Handover later{{"oxel-display", "--load", "Renn tag.cfg", "--layout=3"},
                                             QStringLiteral("/media/stick")};
        SingleInstance::Start start = SingleInstance::Start::First;
        QString told;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            SingleInstance second(m_address, 30s);
            start = second.claim(later);
            told = second.refusal();
        }));
        thread->start();
        QVERIFY(QTest::qWaitFor([&] { return thread->isFinished(); }, 60000));
        thread->wait();
        QCOMPARE(start, refusal.isEmpty() ? SingleInstance::Start::Raised : SingleInstance::Start::Refused);
        QCOMPARE(told, refusal);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed[0].arguments, later.arguments);
        QCOMPARE(handed[0].workingDirectory, later.workingDirectory);
        QCOMPARE(raised.count(), 0);
    }

    // A program of the version before reads one line, raises its window
    // at "raise" and ends the talk at anything else: a later start's
    // command line gets its window raised all the same.
    void anOlderProgramStillRaisesItsWindow()
    {
        QLocalServer older;
        QVERIFY(older.listen(m_address.serverName));
        int raised = 0;
        connect(&older, &QLocalServer::newConnection, this, [&] {
            QLocalSocket *socket = older.nextPendingConnection();
            connect(socket, &QLocalSocket::readyRead, socket, [&raised, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == "raise\n") {
                    ++raised;
                    socket->write("raised\n");
                }
                socket->disconnectFromServer();
            });
        });

        SingleInstance::Start start = SingleInstance::Start::First;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            start = SingleInstance(m_address, 30s)
                        .claim({{"oxel-display", "--layout", "3"}, QStringLiteral("/")});
        }));
        thread->start();
        QVERIFY(QTest::qWaitFor([&] { return thread->isFinished(); }, 60000));
        thread->wait();
        QCOMPARE(start, SingleInstance::Start::RaisedOnly);
        QCOMPARE(raised, 1);
    }

    // Whatever else reaches the socket gets no say: a request without end,
    // one that is not understood, one that never comes.
    void strangeRequestsAreNotAnswered_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("too long") << QByteArray(SingleInstance::MaxRequestBytes + 4096, 'a');
        QTest::newRow("not base64") << QByteArray("start !!!\n");
        QTest::newRow("not a command line") << QByteArray("start " + QByteArray("[1,2]").toBase64() + "\n");
        QTest::newRow("silence") << QByteArray();
    }

    void strangeRequestsAreNotAnswered()
    {
        QFETCH(QByteArray, request);
        SingleInstance first(m_address, 300ms);
        int handled = 0;
        first.setStartHandler([&](const SingleInstance::Handover &) {
            ++handled;
            return QString();
        });
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        QCOMPARE(first.claim(), SingleInstance::Start::First);

        QLocalSocket socket;
        socket.connectToServer(m_address.serverName);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        // The program closes the connection without a word.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(handled, 0);
        QCOMPARE(raised.count(), 0);
        // ... and goes on answering the next start.
        QCOMPARE(claimElsewhere(m_address, 30s), SingleInstance::Start::Raised);
    }

    void aProgramThatNeverAnswersIsReportedAsRunning()
    {
        // Something listens at the address (a hung or an old program) but
        // answers nothing: the later start gives up instead of taking over.
        QLocalServer silent;
        QVERIFY(silent.listen(m_address.serverName));
        QList<QLocalSocket *> kept;
        connect(&silent, &QLocalServer::newConnection, this, [&] { kept << silent.nextPendingConnection(); });

        QCOMPARE(claimElsewhere(m_address, 300ms), SingleInstance::Start::AlreadyRunning);
        QVERIFY(silent.isListening());
    }

    // Two profiles run side by side: each has its own key, a later start of
    // one reaches only that one, and the factory profile keeps its old key.
    void eachProfileHasItsOwnProgram()
    {
        // The default addresses' names, in the test's own folder.
        const auto inTestFolder = [this](const QString &profile) {
            const SingleInstance::Address address = SingleInstance::defaultAddress(profile);
            return SingleInstance::Address{m_dir->filePath(QFileInfo(address.serverName).fileName()),
                                           m_dir->filePath(QFileInfo(address.lockFile).fileName())};
        };
        QCOMPARE(QFileInfo(SingleInstance::defaultAddress().serverName).fileName(),
                 QStringLiteral("oxel-display.socket"));
        const SingleInstance::Address factory = inTestFolder(QString());
        const SingleInstance::Address one = inTestFolder(QStringLiteral("Halle1"));
        const SingleInstance::Address two = inTestFolder(QStringLiteral("Halle2"));
        QCOMPARE(QSet<QString>({factory.serverName, one.serverName, two.serverName}).size(), 3);
        QCOMPARE(QSet<QString>({factory.lockFile, one.lockFile, two.lockFile}).size(), 3);

        SingleInstance first(one);
        SingleInstance second(two);
        QSignalSpy firstRaised(&first, &SingleInstance::raiseRequested);
        QSignalSpy secondRaised(&second, &SingleInstance::raiseRequested);
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QCOMPARE(second.claim(), SingleInstance::Start::First);

        QCOMPARE(claimElsewhere(two, 30s), SingleInstance::Start::Raised);
        QCOMPARE(secondRaised.count(), 1);
        QCOMPARE(firstRaised.count(), 0);
        QCOMPARE(claimElsewhere(one, 30s), SingleInstance::Start::Raised);
        QCOMPARE(firstRaised.count(), 1);
        QCOMPARE(secondRaised.count(), 1);
        // The factory profile is a program of its own too.
        SingleInstance plain(factory);
        QCOMPARE(plain.claim(), SingleInstance::Start::First);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    SingleInstance::Address m_address;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
