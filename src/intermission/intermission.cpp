/*
 * Holds which screen the audience sees and switches it for three reasons: a request through show,
 * a board frame that changed something, or a timer that runs out. For the last two m_silence
 * decides whether to switch and to what; apply carries out the switch in all three cases. After
 * such a decision scheduleCheck sets the single-shot timer for the next look. restore goes round
 * show and apply, fills the fields itself and emits both signals last.
 */
#include "intermission/intermission.h"

#include "platform/seams/keyvaluestore.h"

#include <algorithm>

namespace oxel {

Q_LOGGING_CATEGORY(lcShow, "oxel.show", QtInfoMsg)

namespace {

const QString ShowSection = QStringLiteral("Show");
const QString PauseSection = QStringLiteral("Pause");

// Text that is no number gives `factory`, a number out of range the nearest limit. For the seconds
// per slide (factory 10, range 1 to 3600), "abc" gives 10, "0" gives 1 and "5000" gives 3600.
int storedNumber(const KeyValueStore &store, const QString &section, const QString &key, int factory, int low,
                 int high)
{
    bool ok = false;
    const int value = store.read(section, key, QString::number(factory)).trimmed().toInt(&ok);
    return ok ? std::clamp(value, low, high) : factory;
}

} // namespace

Intermission::Intermission(Board &board, Now now, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_now(std::move(now))
{
    // Read before the viewer is added, so that boardChanged does not take frames already counted
    // for a new one.
    m_frames = m_board.frameCount();
    m_check.setSingleShot(true);
    connect(&m_check, &QTimer::timeout, this, &Intermission::checkSilence);
    m_viewer = m_board.addViewer([this] { boardChanged(); });
}

Intermission::~Intermission()
{
    m_board.removeViewer(m_viewer);
}

// A frame that changed something ends the silence; a frame that repeats the
// board (the device alive, the race not running) does not.
void Intermission::boardChanged()
{
    // Gathered on every call but judged only once the frame count moves, so changes reported ahead
    // of the count are not lost.
    m_sinceFrame |= m_board.takeChanges(m_viewer);
    if (m_board.frameCount() == m_frames)
        return;
    m_frames = m_board.frameCount();
    const bool changedBoard = m_sinceFrame.any();
    m_sinceFrame.reset();
    if (!changedBoard)
        return;
    if (const std::optional<Shown> next = m_silence.boardChanged(m_now(), m_shown))
        apply(*next, QStringLiteral("Gerät sendet wieder"));
    scheduleCheck();
}

void Intermission::checkSilence()
{
    if (const std::optional<Shown> next = m_silence.check(m_now(), m_shown))
        apply(*next, QStringLiteral("Gerät seit %1 min still").arg(m_afterMinutes));
    scheduleCheck();
}

void Intermission::scheduleCheck()
{
    const std::optional<Clock::time_point> due = m_silence.nextCheck(m_shown);
    if (!due) {
        m_check.stop();
        return;
    }
    // Looked at once when it is due, not once a frame: a timer already set
    // for an earlier time looks then and sets itself again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - m_now());
    // An overdue check gets 0 ms, a distant one at most an hour: with 90 minutes left the timer
    // runs for about 60, then checkSilence ends here again and the rest is set. A timeout before
    // the due time is made good the same way.
    if (!m_check.isActive() || m_check.remainingTime() > left.count())
        m_check.start(int(std::clamp<qint64>(left.count(), 0, 60 * 60 * 1000)));
}

void Intermission::show(Shown shown, const QString &source)
{
    m_silence.chosen(shown, m_now());
    apply(shown, source);
    scheduleCheck();
}

// Does not tell m_silence of the switch: show has done so beforehand, and the other two callers
// act on what m_silence returned.
void Intermission::apply(Shown shown, const QString &source)
{
    qCInfo(lcShow).noquote() << "Zeigen:" << shownLabel(shown) << "von" << source;
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT changed();
}

void Intermission::setMessage(const QString &text, const QString &source)
{
    const QString held = heldMessage(text);
    if (held == m_message)
        return;
    m_message = held;
    qCInfo(lcShow).noquote() << "Text:" << QString(held).replace(QLatin1Char('\n'), QLatin1String(" / "))
                             << "von" << source;
    Q_EMIT changed();
}

void Intermission::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT slidesChanged();
}

void Intermission::setSecondsPerSlide(int seconds)
{
    // Clamped before the comparison, so asking for 5000 while 3600 is held emits nothing.
    seconds = std::clamp(seconds, 1, MaxSecondsPerSlide);
    if (seconds == m_secondsPerSlide)
        return;
    m_secondsPerSlide = seconds;
    Q_EMIT slidesChanged();
}

void Intermission::setAfterMinutes(int minutes)
{
    m_afterMinutes = std::clamp(minutes, 0, MaxAfterMinutes);
    m_silence.setAfter(std::chrono::minutes(m_afterMinutes), m_now());
    scheduleCheck();
}

void Intermission::restore(const KeyValueStore &store)
{
    m_folder = store.read(PauseSection, QStringLiteral("Folder"), QString());
    m_secondsPerSlide = storedNumber(store, PauseSection, QStringLiteral("SecondsPerSlide"),
                                     DefaultSecondsPerSlide, 1, MaxSecondsPerSlide);
    // Uses the setter so that m_silence gets the limit too. The other fields are set directly, as
    // both signals follow once all of them are in place.
    setAfterMinutes(storedNumber(store, PauseSection, QStringLiteral("AfterMinutes"), 0, 0, MaxAfterMinutes));
    m_message = heldMessage(store.read(ShowSection, QStringLiteral("Text"), QString()));
    const std::optional<Shown> stored =
        shownNamed(store.read(ShowSection, QStringLiteral("Screen"), QString()));
    m_shown = stored.value_or(Shown::Board);
    m_silence.chosen(m_shown, m_now());
    // The setter above set the timer while m_shown still had its old value; this sets it for the
    // restored one.
    scheduleCheck();
    Q_EMIT slidesChanged();
    Q_EMIT changed();
}

void Intermission::store(KeyValueStore &store) const
{
    store.write(PauseSection, QStringLiteral("Folder"), m_folder);
    store.write(PauseSection, QStringLiteral("SecondsPerSlide"), QString::number(m_secondsPerSlide));
    store.write(PauseSection, QStringLiteral("AfterMinutes"), QString::number(m_afterMinutes));
    // What the silence showed is not the operator's choice: the next start
    // shows the board and waits for the silence again.
    const Shown chosen = m_silence.switchedBySilence() ? Shown::Board : m_shown;
    store.write(ShowSection, QStringLiteral("Screen"), shownName(chosen));
    store.write(ShowSection, QStringLiteral("Text"), m_message);
}

} // namespace oxel
