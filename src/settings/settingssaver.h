#pragma once

// Keeps the setup in the settings store while the program runs, so a power
// cut, a crash or a kill loses at most the last moment: a change is stored
// once the changes have paused for QuietTime, and at the latest LatestTime
// after the first change not yet stored, however steadily they go on (a
// slider held down, a colour walk). What is stored is the whole setup, as
// at the end; a save that would write what the store already holds is
// left out, so a change of status that is not a change of setup costs nothing.

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace oxel {

class KeyValueStore;

class SettingsSaver : public QObject
{
    Q_OBJECT

public:
    static constexpr int QuietTime = 400;   // ms
    static constexpr int LatestTime = 1500; // ms, with room for a late timer within 2 s

    // `write` writes the whole setup to the store it is given (without
    // syncing); `open` opens the settings store for one save.
    SettingsSaver(std::function<void(KeyValueStore &)> write,
                  std::function<std::unique_ptr<KeyValueStore>()> open, QObject *parent = nullptr);

    // Something that is stored may have changed. Cheap: called for each step of a walk.
    void changed();
    // Stores now (the end of the program), unless the store already holds
    // this setup. False when it could not be stored.
    bool saveNow();

    bool pending() const { return m_pending; }

Q_SIGNALS:
    // After every save that wrote: the store's problem, empty when it was stored.
    void saved(const QString &problem);

private:
    void timeout();

    std::function<void(KeyValueStore &)> m_write;
    std::function<std::unique_ptr<KeyValueStore>()> m_open;
    QTimer m_timer;
    QElapsedTimer m_sinceFirst;
    QElapsedTimer m_sinceLast;
    bool m_pending = false;
    // What the store holds, as far as this program wrote it; empty until a save succeeded.
    QMap<QString, QString> m_stored;
};

} // namespace oxel
