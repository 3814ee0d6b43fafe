// How fast the display follows a screen change: from the change at the X
// server (a monitor removed, plugged in again, or resized) until the shown
// display is composed for its new screen and painted there, with the real
// program under a window manager. Needs a desktop of its own with a
// framebuffer of 2304 x 768 (tests/support/xsession.sh; docs/performance.md).

#include "program.h"

#include "platform/core/usersettings.h"
#include "platform/gui/twips.h"
#include "xmonitors.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace oxel;
using oxel::test::XMonitors;

namespace {

const QRect LeftScreen(0, 0, 1024, 768);
const QRect RightScreen(1024, 0, 1280, 720);

// Notes when a paint of the display has been flushed to the screen: the
// window's update request or expose runs inside the filter, so the clock
// reads after it.
class paintClock : public QObject
{
public:
    explicit paintClock(QWidget &window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~paintClock() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Clock time of the first paint at `geometry` since the last arm().
    void arm(const QRect &geometry)
    {
        m_wanted = geometry;
        m_paintedAt = -1;
        m_clock.start();
    }
    qint64 paintedAt() const { return m_paintedAt; }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        // A window that moved or grew is painted on its expose, otherwise on
        // an update request; either ends with the flush.
        const bool paints = event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose;
        if (m_inside || !paints || object != m_window.windowHandle())
            return false;
        m_inside = true;
        object->event(event);
        m_inside = false;
        if (m_paintedAt < 0 && m_window.isVisible() && m_window.geometry() == m_wanted)
            m_paintedAt = m_clock.nsecsElapsed();
        return true;
    }

private:
    QWidget &m_window;
    QElapsedTimer m_clock;
    QRect m_wanted;
    qint64 m_paintedAt = -1;
    bool m_inside = false;
};

struct Desktop
{
    std::unique_ptr<XMonitors> monitors = std::make_unique<XMonitors>();
    std::unique_ptr<Program> program;
    std::unique_ptr<paintClock> paints;

    bool start()
    {
        if (!monitors->set(QStringLiteral("Left"), LeftScreen, true) ||
            !monitors->set(QStringLiteral("Right"), RightScreen))
            return false;
        if (!QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 10000))
            return false;
        program = std::make_unique<Program>();
        program->show();
        for (QAction *action : program->setupWindow().menu(QStringLiteral("Anzeige"))->actions())
            if (action->text().startsWith(QLatin1String("Right:")))
                action->trigger();
        Session &s = program->session();
        s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
        paints = std::make_unique<paintClock>(program->displayWindow());
        return settled(RightScreen);
    }

    // The display shown at `screen`, composed for its size.
    bool composedFor(const QRect &screen) const
    {
        const Board &board = program->session().board;
        return program->displayWindow().isVisible() && program->displayWindow().geometry() == screen &&
               board[windowId()].width == pixelsToTwips(screen.width()) &&
               board[footerId()].width == pixelsToTwips(screen.width()) / 2;
    }

    bool settled(const QRect &screen)
    {
        return QTest::qWaitFor([&] { return composedFor(screen); }, 10000);
    }

    // Makes the change and times it until the display is painted at `target`.
    template <typename Change> bool time(benchmark::State &state, const QRect &target, Change change)
    {
        paints->arm(target);
        change();
        if (!QTest::qWaitFor([&] { return paints->paintedAt() >= 0 && composedFor(target); }, 10000)) {
            state.SkipWithError("the display did not follow the screen change");
            return false;
        }
        // Composed before it was painted: the paint is the end.
        state.SetIterationTime(double(paints->paintedAt()) / 1e9);
        return true;
    }
};

Desktop *desktop()
{
    static Desktop *d = [] {
        auto *made = new Desktop;
        if (!made->start()) {
            delete made;
            return static_cast<Desktop *>(nullptr);
        }
        return made;
    }();
    return d;
}

void BM_ScreenRemoved(benchmark::State &state)
{
    Desktop *d = desktop();
    if (!d) {
        state.SkipWithError("no desktop of two screens");
        return;
    }
    for (auto _ : state) {
        if (!d->time(state, LeftScreen, [&] { d->monitors->remove(QStringLiteral("Right")); }))
            return;
        // Back where it was, untimed.
        d->monitors->set(QStringLiteral("Right"), RightScreen);
        if (!d->settled(RightScreen)) {
            state.SkipWithError("the display did not come back");
            return;
        }
    }
}

void BM_ScreenBack(benchmark::State &state)
{
    Desktop *d = desktop();
    if (!d) {
        state.SkipWithError("no desktop of two screens");
        return;
    }
    for (auto _ : state) {
        d->monitors->remove(QStringLiteral("Right"));
        if (!d->settled(LeftScreen)) {
            state.SkipWithError("the display did not move to the primary screen");
            return;
        }
        if (!d->time(state, RightScreen, [&] { d->monitors->set(QStringLiteral("Right"), RightScreen); }))
            return;
    }
}

bool xrandr(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xrandr"), args) == 0;
}

// The server's one output switches between its own mode and a smaller one,
// as a monitor does when it is given another resolution. The clock starts
// when xrandr has finished: the server has made the change by then, and the
// program has not yet seen it, its event loop not running meanwhile.
void BM_ScreenResized(benchmark::State &state)
{
    Desktop *d = desktop();
    if (!d) {
        state.SkipWithError("no desktop of two screens");
        return;
    }
    static const QRect full(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualSize());
    static const QRect small(0, 0, 1024, 768);
    static const bool oneScreen = [d] {
        // Back to the server's own screen alone, the display on it.
        d->monitors.reset();
        return d->settled(full) &&
               xrandr({QStringLiteral("--newmode"), QStringLiteral("bench1024"), QStringLiteral("60"),
                       QStringLiteral("1024"), QStringLiteral("1048"), QStringLiteral("1184"),
                       QStringLiteral("1344"), QStringLiteral("768"), QStringLiteral("771"),
                       QStringLiteral("777"), QStringLiteral("806")}) &&
               xrandr({QStringLiteral("--addmode"), QStringLiteral("screen"), QStringLiteral("bench1024")});
    }();
    if (!oneScreen) {
        state.SkipWithError("could not make a screen of two modes");
        return;
    }
    for (auto _ : state) {
        const bool toSmall = d->program->displayWindow().geometry() == full;
        const QRect target = toSmall ? small : full;
        const QString mode = toSmall ? QStringLiteral("bench1024")
                                     : QStringLiteral("%1x%2").arg(full.width()).arg(full.height());
        if (!xrandr({QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--mode"), mode})) {
            state.SkipWithError("xrandr could not switch the mode");
            return;
        }
        if (!d->time(state, target, [] {}))
            return;
    }
}

} // namespace

BENCHMARK(BM_ScreenRemoved)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20);
BENCHMARK(BM_ScreenBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20);
BENCHMARK(BM_ScreenResized)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("Documents")))
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
