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

void FeedConsumer::put(FeedMessage message)
{
    if (!m_slot.put(std::move(message)))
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
        m_snapshot = m_json.snapshot(m_board, now, m_pending);
    }
    return m_snapshot;
}

void WebFeed::addConsumer(const std::shared_ptr<FeedConsumer> &consumer)
{
    m_consumers.push_back(consumer);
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
    m_snapshot.clear();
    m_shownChanged = true;
    if (!m_settleQueued) {
        m_settleQueued = true;
        QMetaObject::invokeMethod(this, &WebFeed::settle, Qt::QueuedConnection);
    }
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
    if (m_pending.none() && !m_shownChanged)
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
    const QByteArray change = m_json.change(m_board, header(), m_pending, layoutChanged);
    m_pending.reset();
    m_shownChanged = false;
    m_snapshot.clear();
    const QByteArray after = snapshot();
    std::erase_if(m_consumers, [](const std::weak_ptr<FeedConsumer> &c) { return c.expired(); });
    for (const std::weak_ptr<FeedConsumer> &weak : m_consumers)
        if (const std::shared_ptr<FeedConsumer> consumer = weak.lock())
            consumer->put({change, after});
    // Kept only while someone listens on this thread.
    static const QMetaMethod messageSignal = QMetaMethod::fromSignal(&WebFeed::message);
    if (!isSignalConnected(messageSignal))
        return;
    m_outbox.push_back({change, after});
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
