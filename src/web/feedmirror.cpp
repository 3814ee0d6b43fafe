#include "web/feedmirror.h"

#include "web/webfeed.h"

namespace oxel {

FeedMirror::FeedMirror()
    : m_viewer(m_board.addViewer({}))
{
}

FeedMirror::~FeedMirror()
{
    m_board.removeViewer(m_viewer);
}

std::optional<FeedMirror::Update> FeedMirror::take(FeedConsumer &consumer)
{
    const std::optional<FeedTake> taken = consumer.take(m_board);
    if (!taken)
        return std::nullopt;
    Update update;
    update.first = !m_taken;
    // The copy marked what really differs: changes that went back and forth
    // between two takes are no changes.
    update.changed = update.first ? Board::ChangeSet().set() : m_board.takeChanges(m_viewer);
    if (update.first)
        m_board.takeChanges(m_viewer);
    update.layoutChanged = update.first || taken->header.layout != m_header.layout;
    update.superseded = taken->superseded;
    const bool shownChanged =
        !update.first && (taken->header.screen != m_header.screen || taken->header.text != m_header.text);
    m_header = taken->header;
    m_taken = true;
    m_stale |= update.changed;
    if (!update.first) {
        m_unsent |= update.changed;
        m_layoutUnsent = m_layoutUnsent || update.layoutChanged;
        m_shownUnsent = m_shownUnsent || shownChanged;
    }
    m_snapshot.clear();
    m_catchUp.clear();
    return update;
}

QByteArray FeedMirror::change()
{
    // The message writes the objects it carries; the others that changed
    // since the kept ones were written are brought up to date beside it.
    m_json.refresh(m_board, m_header, m_stale & ~affectedElements(m_unsent));
    FeedHeader header = m_header;
    header.shownChanged = m_shownUnsent;
    QByteArray out = m_json.change(m_board, header, m_unsent, m_layoutUnsent);
    m_stale.reset();
    m_unsent.reset();
    m_layoutUnsent = false;
    m_shownUnsent = false;
    return out;
}

void FeedMirror::forgetChanges()
{
    m_unsent.reset();
    m_layoutUnsent = false;
    m_shownUnsent = false;
}

const QByteArray &FeedMirror::snapshot()
{
    if (m_snapshot.isEmpty()) {
        m_snapshot = m_json.snapshot(m_board, m_header, m_stale);
        m_stale.reset();
    }
    return m_snapshot;
}

const QByteArray &FeedMirror::catchUp()
{
    if (m_catchUp.isEmpty())
        m_catchUp = catchUpJson(snapshot());
    return m_catchUp;
}

} // namespace oxel
