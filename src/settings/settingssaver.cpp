/*
 * Turns a stream of change notices into few writes of the settings store. The first notice after a
 * save starts a single-shot timer; later ones only reset a clock that timeout() reads to decide
 * between waiting on and saving. A save first collects the setup in a map and opens the real store
 * only if that map differs from the last one stored.
 */
#include "settings/settingssaver.h"

#include "platform/seams/keyvaluestore.h"

#include <algorithm>

namespace oxel {

namespace {

// The setup as one map "section/key" -> text, to compare with what is stored.
class SetupSnapshot final : public KeyValueStore
{
public:
    QMap<QString, QString> values;

    QString read(const QString &section, const QString &key, const QString &defaultValue) const override
    {
        return values.value(section + u'/' + key, defaultValue);
    }
    bool write(const QString &section, const QString &key, const QString &value) override
    {
        values.insert(section + u'/' + key, value);
        return true;
    }
    bool sync() override { return true; }
};

} // namespace

SettingsSaver::SettingsSaver(std::function<void(KeyValueStore &)> write,
                             std::function<std::unique_ptr<KeyValueStore>()> open, QObject *parent)
    : QObject(parent)
    , m_write(std::move(write))
    , m_open(std::move(open))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SettingsSaver::timeout);
}

void SettingsSaver::changed()
{
    m_sinceLast.start();
    if (m_pending)
        return;
    m_pending = true;
    m_sinceFirst.start();
    m_timer.start(QuietTime);
}

void SettingsSaver::timeout()
{
    // The timer is not restarted by each change (a walk makes thousands):
    // it looks here whether the changes have paused.
    const qint64 quietFor = QuietTime - m_sinceLast.elapsed();
    const qint64 latestIn = LatestTime - m_sinceFirst.elapsed();
    if (quietFor > 0 && latestIn > 0) {
        // Whichever limit comes first sets the next look: with the first change 1300 ms ago and
        // the last 100 ms ago, 300 ms of quiet and 200 ms of total time remain, so the timer runs
        // 200 ms.
        m_timer.start(int(std::min(quietFor, latestIn)));
        return;
    }
    saveNow();
}

bool SettingsSaver::saveNow()
{
    m_timer.stop();
    m_pending = false;
    SetupSnapshot snapshot;
    m_write(snapshot);
    if (!m_stored.isEmpty() && snapshot.values == m_stored)
        return true;

    const std::unique_ptr<KeyValueStore> store = m_open();
    bool ok = true;
    for (auto it = snapshot.values.cbegin(); it != snapshot.values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        // The write stands left of && so that one failed key does not skip the rest. The key
        // splits at its first slash, so a section name must not contain one.
        ok = store->write(it.key().left(slash), it.key().mid(slash + 1), it.value()) && ok;
    }
    ok = store->sync() && ok;
    QString problem = store->problem();
    if (!ok && problem.isEmpty())
        problem = QStringLiteral("Die Einstellungen konnten nicht gespeichert werden.");
    // After a failure the store may hold a mix of old and new values; the empty map makes the next
    // save write everything again.
    m_stored = ok ? snapshot.values : QMap<QString, QString>();
    Q_EMIT saved(ok ? QString() : problem);
    return ok;
}

} // namespace oxel
