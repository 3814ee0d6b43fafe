// The board before the display was ever shown: the operator's monitor
// window and the web page show it composed for the chosen layout, captions
// and screen as the next "Fullscreen" would show it, and follow layout and
// caption changes, while the display itself stays hidden until pressed.

#include "monitor/monitorwindow.h"
#include "program.h"
#include "support/ownhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QWebSocket>

using namespace oxel;

namespace {

QString s_home;

void sendFrame(Session &session, const QByteArray &characters)
{
    session.decoder.handleByte(0x02);
    for (const char c : characters)
        session.decoder.handleByte(quint8(c));
    session.decoder.handleByte(0x03);
}

// What the monitor window shows of the board, read back from the X server.
QImage shownPicture(MonitorWindow &monitor)
{
    return monitor.screen()
        ->grabWindow(monitor.winId())
        .toImage()
        .copy(monitor.pictureRect())
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels where one colour channel differs by more than 60: a digit, a
// caption or a panel moved shows as hundreds, the edges of one text
// painted twice as none.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) > 60)
                ++count;
        }
    }
    return count;
}

// The largest difference of one colour channel between blocks of 16 x 16
// pixels: the display scaled down differs from the monitor's own painting at
// the edges of its texts, which blocks average out; another digit does not.
int blockDifference(const QImage &a, const QImage &b)
{
    const QSize blocks = a.size() / 16;
    const QImage x = a.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int j = 0; j < blocks.height(); ++j) {
        for (int i = 0; i < blocks.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// The picture once the monitor has had time to show every change made so far.
QImage settledPicture(MonitorWindow &monitor)
{
    QTest::qWait(3 * MonitorWindow::RepaintIntervalMs);
    return shownPicture(monitor);
}

void pressFullscreen(Session &s)
{
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
}

} // namespace

class TestComposedBeforeFullscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each program starts from the factory setup: the one before kept its
    // changes in the settings store a moment after it made them.
    void init() { QFile::remove(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf"))); }

    void monitorShowsTheNextFullscreen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("as started") << QString();
        QTest::newRow("layout chosen") << QStringLiteral("layout");
        QTest::newRow("caption typed") << QStringLiteral("caption");
    }

    void monitorShowsTheNextFullscreen()
    {
        QFETCH(QString, change);
        Program program;
        Session &s = program.session();
        MonitorWindow &monitor = program.monitor().window();
        program.monitor().action()->trigger();
        monitor.resize(480, 400);
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        sendFrame(s, "123456");

        // The screen colour alone, as an uncomposed board shows it.
        QImage empty = settledPicture(monitor);
        empty.fill(empty.pixel(1, 1));
        QImage hidden = settledPicture(monitor);
        QVERIFY2(differingPixels(hidden, empty) > 500, "the monitor shows no board before Fullscreen");
        if (change == QStringLiteral("layout")) {
            s.layouts.optionClicked(3);
        } else if (change == QStringLiteral("caption")) {
            s.layouts.captionEdited(0, QStringLiteral("Finale 100 m"));
        }
        if (!change.isEmpty()) {
            const QImage before = hidden;
            hidden = settledPicture(monitor);
            QVERIFY2(differingPixels(hidden, before) > 200,
                     qPrintable(change + QStringLiteral(" not followed")));
        }
        QVERIFY(!s.board[windowId()].visible);
        QVERIFY(!program.displayWindow().isVisible());

        // "Fullscreen" shows what the monitor showed, and the display shows it too.
        pressFullscreen(s);
        QTRY_VERIFY(program.displayWindow().isVisible());
        // The display covers the screen: the monitor comes back on top to be read.
        monitor.raise();
        const QImage shown = settledPicture(monitor);
        QVERIFY2(differingPixels(shown, hidden) < 50,
                 qPrintable(QStringLiteral("off by %1 pixels").arg(differingPixels(shown, hidden))));
        const QImage display = program.displayWindow().grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = display.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(blockDifference(shown, expected) <= 40,
                 qPrintable(QStringLiteral("display differs by %1").arg(blockDifference(shown, expected))));

        // A layout chosen while the display is up waits for the next
        // "Fullscreen"; hidden again, the monitor shows what that would show.
        s.layouts.optionClicked(4);
        QVERIFY(differingPixels(settledPicture(monitor), shown) < 50);
        QTest::keyClick(&program.displayWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!program.displayWindow().isVisible());
        QVERIFY2(differingPixels(settledPicture(monitor), shown) > 200,
                 "layout chosen while shown not followed");
    }

    void webSnapshotCarriesTheComposedLayout()
    {
        Program program;
        Session &s = program.session();
        program.webOutput().setPort(0);
        program.webOutput().setEnabled(true);
        QCOMPARE(program.webOutput().state(), WebOutput::State::Running);
        // Composed at the start for the stored layout, then for the one chosen.
        QTRY_COMPARE(s.composer.composedLayout(), 0);
        s.layouts.optionClicked(4);

        QWebSocket viewer;
        QJsonObject snapshot;
        connect(&viewer, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
            if (snapshot.isEmpty())
                snapshot = QJsonDocument::fromJson(text.toUtf8()).object();
        });
        viewer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(program.webOutput().listeningPort())));
        QTRY_VERIFY_WITH_TIMEOUT(!snapshot.isEmpty(), 15000);
        QCOMPARE(snapshot.value("type").toString(), QStringLiteral("snapshot"));
        QCOMPARE(snapshot.value("layout").toInt(-1), 4);
        QVERIFY(!s.board[windowId()].visible);
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestComposedBeforeFullscreen>(argc, argv, s_home);
}

#include "tst_composedbeforefullscreen.moc"
