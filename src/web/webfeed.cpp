#include "web/webfeed.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace oxel {

namespace {

// When this program started (this library's static data is set up then).
const qint64 ProgramStartedMs = QDateTime::currentMSecsSinceEpoch();

// This run of the program, for viewers that outlive it: the frame count
// starts anew with the next run, and so does this id.
const QByteArray &programInstance()
{
    static const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return id;
}

} // namespace

FeedConsumer::FeedConsumer(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

void FeedConsumer::close()
{
    const std::lock_guard lock(m_wakeMutex);
    m_wake = nullptr;
}

std::optional<FeedTake> FeedConsumer::take(Board &board)
{
    const std::lock_guard lock(m_mutex);
    if (!m_full)
        return std::nullopt;
    board.copyElements(m_state, m_changed);
    FeedTake taken{m_header, m_superseded};
    m_changed.reset();
    m_superseded = 0;
    m_full = false;
    m_holding = false;
    return taken;
}

bool FeedConsumer::put(const Board &board, const Board::ChangeSet &changed, const FeedHeader &header)
{
    const std::lock_guard lock(m_mutex);
    m_state.copyElements(board, changed);
    m_changed |= changed;
    m_header = header;
    const bool wasEmpty = !m_full;
    if (m_full)
        ++m_superseded;
    m_full = true;
    m_holding = true;
    return wasEmpty;
}

void FeedConsumer::wake()
{
    const std::lock_guard lock(m_wakeMutex);
    if (m_wake)
        m_wake();
}

WebFeed::WebFeed(Board &board, std::function<int()> composedLayout, std::function<bool()> midFrame,
                 QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_composedLayout(std::move(composedLayout))
    , m_midFrame(std::move(midFrame))
{
    m_frames = m_board.frameCount();
    m_builtFrames = m_frames;
    m_layout = m_composedLayout ? m_composedLayout() : -1;
    m_stuckFrame.setSingleShot(true);
    m_stuckFrame.setInterval(250);
    connect(&m_stuckFrame, &QTimer::timeout, this, [this] { build(false); });
    m_viewer = m_board.addViewer([this] { boardChanged(); }, true);
}

WebFeed::~WebFeed()
{
    m_board.removeViewer(m_viewer);
}

QByteArray WebFeed::snapshot()
{
    FeedHeader now = header();
    now.layout = m_composedLayout ? m_composedLayout() : -1;
    return snapshotJson(m_board, now);
}

void WebFeed::addConsumer(const std::shared_ptr<FeedConsumer> &consumer)
{
    FeedHeader now = header();
    now.layout = m_composedLayout ? m_composedLayout() : -1;
    if (consumer->put(m_board, Board::ChangeSet().set(), now))
        consumer->wake();
    m_outlets.push_back({consumer, {}, false, false});
}

FeedHeader WebFeed::header() const
{
    return FeedHeader{m_layout,
                      m_board.frameCount(),
                      m_board.lastFrameWallMs(),
                      programInstance(),
                      ProgramStartedMs,
                      m_screen,
                      m_text,
                      m_shownChanged};
}

void WebFeed::setShown(const QString &screen, const QString &text)
{
    if (screen == m_screen && text == m_text)
        return;
    m_screen = screen;
    m_text = text;
    m_shownChanged = true;
    if (!m_settleQueued) {
        m_settleQueued = true;
        QMetaObject::invokeMethod(this, &WebFeed::settle, Qt::QueuedConnection);
    }
}

// Runs inside the board's write: at the first write since the changes were
// last taken, and at every end of frame. The changes are taken at the end of
// the frame (so its state is seen the moment the frame ends) or, outside a
// frame, after the handler, never at every write.
void WebFeed::boardChanged()
{
    if (m_board.frameCount() != m_frames) {
        build(true);
        return;
    }
    // Inside a frame the changes stay untaken, so the board calls again
    // only at the frame's end: the line's bytes, each a handler of its own,
    // cost nothing here but the first.
    if (m_midFrame && m_midFrame()) {
        if (!m_stuckFrame.isActive())
            m_stuckFrame.start();
        return;
    }
    if (!m_settleQueued) {
        m_settleQueued = true;
        QMetaObject::invokeMethod(this, &WebFeed::settle, Qt::QueuedConnection);
    }
}

// After the handler that changed the board: changes made outside a frame go
// out now; those made inside one wait for its end.
void WebFeed::settle()
{
    m_settleQueued = false;
    m_pending |= m_board.takeChanges(m_viewer);
    if (m_pending.none() && !m_shownChanged)
        return;
    if (m_midFrame && m_midFrame()) {
        if (!m_stuckFrame.isActive())
            m_stuckFrame.start();
        return;
    }
    build(false);
}

void WebFeed::build(bool frameEnd)
{
    // Messages on this thread only while someone listens here.
    static const QMetaMethod messageSignal = QMetaMethod::fromSignal(&WebFeed::message);
    const bool listened = isSignalConnected(messageSignal);
    // While every consumer still holds a state it has not taken (frames of
    // one read come faster than any consumer takes them), the end of a frame
    // costs nothing more: its changes stay with the board until the handler
    // has run (handOver).
    if (frameEnd && !listened && everyConsumerHolds()) {
        m_frames = m_board.frameCount();
        m_heldBack = true;
        if (!m_outlets.empty())
            queueHandOver();
        return;
    }
    m_heldBack = false;
    m_stuckFrame.stop();
    m_pending |= m_board.takeChanges(m_viewer);
    const int layout = m_composedLayout ? m_composedLayout() : -1;
    const bool layoutChanged = layout != m_layout;
    m_layout = layout;
    m_frames = m_board.frameCount();
    const bool newFrames = std::exchange(m_builtFrames, m_frames) != m_frames;
    const FeedHeader now = header();
    // Only what changed is copied, no JSON. A consumer that has not taken
    // the last state yet gets this one, merged, when the handler has run.
    std::erase_if(m_outlets, [](const Outlet &o) { return o.consumer.expired(); });
    for (Outlet &outlet : m_outlets) {
        const std::shared_ptr<FeedConsumer> consumer = outlet.consumer.lock();
        outlet.unput |= m_pending;
        if (frameEnd && consumer->holdsState()) {
            outlet.behind = true;
        } else if (newFrames || outlet.behind || outlet.unput.any() || m_shownChanged) {
            outlet.wake = consumer->put(m_board, outlet.unput, now) || outlet.wake;
            outlet.unput.reset();
            outlet.behind = false;
        }
        if (outlet.wake || outlet.behind)
            queueHandOver();
    }
    const Board::ChangeSet changed = std::exchange(m_pending, {});
    m_shownChanged = false;
    if (!listened) {
        if (m_jsonKept)
            m_json = BoardJson();
        m_jsonKept = false;
        return;
    }
    m_jsonKept = true;
    const QByteArray change = m_json.change(m_board, now, changed, layoutChanged);
    m_outbox.push_back({change, m_json.snapshot(m_board, now)});
    if (m_outbox.size() == 1)
        QMetaObject::invokeMethod(this, &WebFeed::deliver, Qt::QueuedConnection);
}

bool WebFeed::everyConsumerHolds() const
{
    for (const Outlet &outlet : m_outlets) {
        const std::shared_ptr<FeedConsumer> consumer = outlet.consumer.lock();
        if (consumer && !consumer->holdsState())
            return false;
    }
    return true;
}

void WebFeed::queueHandOver()
{
    if (m_handOverQueued)
        return;
    m_handOverQueued = true;
    QMetaObject::invokeMethod(this, &WebFeed::handOver, Qt::QueuedConnection);
}

// After the handler: the states held back go to their consumers, as the
// board ended its last frame, and consumers with a new state are woken.
// Mid-frame they wait for the frame's end (or the stuck frame's timer).
void WebFeed::handOver()
{
    const bool behind = m_heldBack || std::any_of(m_outlets.cbegin(), m_outlets.cend(),
                                                  [](const Outlet &o) { return o.behind; });
    if (behind) {
        if (!m_midFrame || !m_midFrame())
            build(false);
        else if (!m_stuckFrame.isActive())
            m_stuckFrame.start();
    }
    m_handOverQueued = false;
    for (Outlet &outlet : m_outlets) {
        const std::shared_ptr<FeedConsumer> consumer = outlet.consumer.lock();
        if (consumer && std::exchange(outlet.wake, false))
            consumer->wake();
    }
}

void WebFeed::deliver()
{
    const auto box = std::exchange(m_outbox, {});
    for (const auto &[change, snapshot] : box)
        Q_EMIT message(change, snapshot);
}

} // namespace oxel
