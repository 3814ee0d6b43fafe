/*
 * Combines two conditions, the operator's setting and whether the display is shown, into one
 * wanted state. The setters, the restored setting and the destructor all go through follow(),
 * which tells the blockers only when that state changes.
 */
#include "screens/keepawake.h"

#include "platform/seams/keyvaluestore.h"
#include "platform/seams/screensaverblocker.h"
#include "screens/screenchoice.h"

namespace oxel {

namespace {

const QString KeepAwakeKey = QStringLiteral("KeepAwake");

} // namespace

KeepAwake::KeepAwake(QList<ScreenSaverBlocker *> blockers)
    : m_blockers(std::move(blockers))
{
}

KeepAwake::~KeepAwake()
{
    // Makes the wanted state false, so follow() releases the blockers if they are still held.
    m_enabled = false;
    follow();
}

void KeepAwake::setEnabled(bool enabled)
{
    m_enabled = enabled;
    follow();
}

void KeepAwake::setDisplayShown(bool shown)
{
    m_shown = shown;
    follow();
}

void KeepAwake::follow()
{
    const bool wanted = m_enabled && m_shown;
    // Keeps calls paired: setting the same value twice does not block twice, and unblock() comes
    // only after a block().
    if (wanted == m_blocking)
        return;
    m_blocking = wanted;
    for (ScreenSaverBlocker *blocker : m_blockers) {
        if (wanted)
            blocker->block();
        else
            blocker->unblock();
    }
}

// Takes effect at once when the display is already shown. Blanks are trimmed, so " 0 " also turns
// it off.
void KeepAwake::restore(const KeyValueStore &store)
{
    // Anything but a plain "0" keeps the factory setting, on.
    setEnabled(store.read(ScreenChoice::Section, KeepAwakeKey, QStringLiteral("1")).trimmed() !=
               QLatin1String("0"));
}

void KeepAwake::store(KeyValueStore &store) const
{
    store.write(ScreenChoice::Section, KeepAwakeKey, m_enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace oxel
