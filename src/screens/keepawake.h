#pragma once

// Keeps the screen awake while the display is shown: every blocker holds
// off its screensaver from the moment the display is shown until it is
// hidden, the operator turns this off, or the program ends. On unless the
// operator turned it off; kept in section "Screen", key "KeepAwake".

#include <QList>

namespace oxel {

class KeyValueStore;
class ScreenSaverBlocker;

class KeepAwake
{
public:
    explicit KeepAwake(QList<ScreenSaverBlocker *> blockers);
    ~KeepAwake();
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setDisplayShown(bool shown);
    // Whether the blockers hold the screensaver off now.
    bool blocking() const { return m_blocking; }

    void restore(const KeyValueStore &store);
    void store(KeyValueStore &store) const;

private:
    void follow();

    QList<ScreenSaverBlocker *> m_blockers;
    bool m_enabled = true;
    bool m_shown = false;
    bool m_blocking = false;
};

} // namespace oxel
