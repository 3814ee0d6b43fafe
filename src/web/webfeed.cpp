#include "web/webfeed.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QUuid>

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
    return taken;
}

void FeedConsumer::put(const Board &board, const Board::ChangeSet &changed, const FeedHeader &header)
{
    bool wasEmpty = false;
    {
        const std::lock_guard lock(m_mutex);
        m_state.copyElements(board, changed);
        m_changed |= changed;
        m_header = header;
        wasEmpty = !m_full;
        if (m_full)
            ++m_superseded;
        m_full = true;
    }
    if (!wasEmpty)
        return;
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
    m_layout = m_composedLayout ? m_composedLayout() : -1;
    m_stuckFrame.setSingleShot(true);
    m_stuckFrame.setInterval(250);
    connect(&m_stuckFrame, &QTimer::timeout, this, &WebFeed::build);
    m_viewer = m_board.addViewer([this] { boardChanged(); });
}

WebFeed::~WebFeed()
{
    m_board.removeViewer(m_viewer);
}

QByteArray WebFeed::snapshot()
{
    if (m_snapshot.isEmpty()) {
        FeedHeader now = header();
        now.layout = m_composedLayout ? m_composedLayout() : -1;
        m_snapshot = snapshotJson(m_board, now);
    }
    return m_snapshot;
}

void WebFeed::addConsumer(const std::shared_ptr<FeedConsumer> &consumer)
{
    FeedHeader now = header();
    now.layout = m_composedLayout ? m_composedLayout() : -1;
    consumer->put(m_board, Board::ChangeSet().set(), now);
    m_consumers.push_back(consumer);
}

FeedHeader WebFeed::header() const
{
    return FeedHeader{m_layout, m_board.frameCount(), m_board.lastFrameWallMs(), programInstance(),
                      ProgramStartedMs};
}

// Runs inside the board's write: collects the change and returns at once.
// Taking the changes here makes the board call again on the next write, so
// the end of a frame is seen the moment it happens.
void WebFeed::boardChanged()
{
    m_pending |= m_board.takeChanges(m_viewer);
    m_snapshot.clear();
    if (m_board.frameCount() != m_frames) {
        build();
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
    if (m_pending.none())
        return;
    if (m_midFrame && m_midFrame()) {
        if (!m_stuckFrame.isActive())
            m_stuckFrame.start();
        return;
    }
    build();
}

void WebFeed::build()
{
    m_stuckFrame.stop();
    const int layout = m_composedLayout ? m_composedLayout() : -1;
    const bool layoutChanged = layout != m_layout;
    m_layout = layout;
    m_frames = m_board.frameCount();
    const FeedHeader now = header();
    // Only what changed is copied, once for each consumer: no JSON here.
    std::erase_if(m_consumers, [](const std::weak_ptr<FeedConsumer> &c) { return c.expired(); });
    for (const std::weak_ptr<FeedConsumer> &weak : m_consumers)
        if (const std::shared_ptr<FeedConsumer> consumer = weak.lock())
            consumer->put(m_board, m_pending, now);
    const Board::ChangeSet changed = std::exchange(m_pending, {});
    m_snapshot.clear();
    // Messages on this thread only while someone listens here.
    static const QMetaMethod messageSignal = QMetaMethod::fromSignal(&WebFeed::message);
    if (!isSignalConnected(messageSignal)) {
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

void WebFeed::deliver()
{
    const auto box = std::exchange(m_outbox, {});
    for (const auto &[change, snapshot] : box)
        Q_EMIT message(change, snapshot);
}

} // namespace oxel
