// Frames far faster than the line rate (a device server sending its backlog
// after a reconnect) with the web output on and viewers connected: the
// server in its own thread takes only the newest state, so memory stays
// within a fixed bound, and the board and every viewer end on the last
// frame of the flood.

#include "web/weboutput.h"
#include "webfixture.h"

#include <QFile>

#include <atomic>
#include <thread>

using namespace oxel;
using namespace oxel::testing;

namespace {

// The program's models with the web output as the menu runs it (its
// server in a thread of its own).
struct FloodRig : SessionRig
{
    FloodRig()
    {
        compose(0);
        web.setPort(0);
        web.setEnabled(true);
        openPort();
    }

    WebOutput web{session.board, [this] { return session.composer.composedLayout(); },
                  [this] { return session.decoder.inFrame(); }};
};

// Resident memory of this process in KiB.
qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// A frame of six digits on line 1: the number n, counted up by the flood.
QByteArray counterFrame(int n)
{
    QByteArray frame(1, char(2));
    frame += QByteArray::number(n).rightJustified(6, '0');
    frame += char(3);
    return frame;
}

QString lineOne(const std::map<QString, QJsonObject> &board)
{
    QString out;
    for (int i = 0; i < 6; ++i) {
        const auto it = board.find(QStringLiteral("LabA%1").arg(i));
        out += it == board.end() ? QStringLiteral("?") : it->second.value("text").toString();
    }
    return out;
}

} // namespace

class TestWebFlood : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floodKeepsMemoryBoundedAndEndsOnTheLastFrame()
    {
        FloodRig rig;
        QVERIFY(rig.device.ok());
        QCOMPARE(rig.web.state(), WebOutput::State::Running);
        constexpr int Viewers = 10;
        std::vector<std::unique_ptr<LiveViewer>> viewers;
        for (int v = 0; v < Viewers; ++v) {
            viewers.push_back(std::make_unique<LiveViewer>(rig.web.listeningPort()));
            viewers.back()->keepMessages = false;
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.web.viewerCount(), Viewers, Patience);
        QVERIFY(rig.device.send(counterFrame(0)));
        QTRY_COMPARE_WITH_TIMEOUT(rig.session.board.frameCount(), quint64(1), Patience);
        for (const auto &viewer : viewers)
            QTRY_COMPARE_WITH_TIMEOUT(lineOne(viewer->board), QStringLiteral("000000"), Patience);

        // The flood: as fast as the terminal takes it, from a thread of its
        // own (the terminal's writes wait while the program reads).
        constexpr int Frames = 40'001; // the last frame changes only the last digit
        QByteArray flood;
        for (int n = 1; n <= Frames; ++n)
            flood += counterFrame(n);
        std::atomic<bool> sent{false};
        std::atomic<bool> ok{true};
        const qint64 quiet = residentKiB();
        qint64 peak = quiet;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] { peak = std::max(peak, residentKiB()); });
        sample.start(5);
        std::thread writer([&] {
            constexpr qsizetype Chunk = 4096;
            for (qsizetype at = 0; at < flood.size() && ok; at += Chunk)
                ok = rig.device.send(flood.constData() + at, size_t(std::min(Chunk, flood.size() - at)));
            sent = true;
        });
        const bool ended = QTest::qWaitFor([&] { return sent.load(); }, 120'000);
        writer.join();
        QVERIFY(ended && ok);

        const QString last = QString::number(Frames).rightJustified(6, QLatin1Char('0'));
        QTRY_COMPARE_WITH_TIMEOUT(rig.session.board.frameCount(), quint64(Frames + 1), Patience);
        for (const auto &viewer : viewers)
            QTRY_COMPARE_WITH_TIMEOUT(lineOne(viewer->board), last, Patience);
        sample.stop();
        peak = std::max(peak, residentKiB());
        // Every viewer kept up to the end, and the server did skip states.
        QCOMPARE(rig.web.viewerCount(), Viewers);
        for (const auto &viewer : viewers)
            QCOMPARE(viewer->closeCode, -1);
        QVERIFY(rig.web.server()->messagesSuperseded() > 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // sanitizers inflate memory
        QVERIFY2(peak - quiet < 20 * 1024, QByteArray::number(peak - quiet) + " KiB over the quiet figure");
#endif
        qInfo() << "peak" << (peak - quiet) << "KiB over" << quiet << "KiB; superseded"
                << rig.web.server()->messagesSuperseded();
    }
};

QTEST_GUILESS_MAIN(TestWebFlood)
#include "tst_webflood.moc"
