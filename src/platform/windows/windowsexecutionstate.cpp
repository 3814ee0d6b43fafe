/*
 * Asks Windows through the thread's execution state to keep display and system awake, and
 * withdraws that on unblock() or destruction.
 */
#include "platform/windows/windowsexecutionstate.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace oxel {

WindowsExecutionState::~WindowsExecutionState()
{
    unblock();
}

void WindowsExecutionState::block()
{
#ifdef Q_OS_WIN
    // A failed call returns 0 and leaves m_held false, so the next block() tries again.
    if (!m_held)
        m_held = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) != 0;
#endif
}

void WindowsExecutionState::unblock()
{
#ifdef Q_OS_WIN
    if (m_held)
        SetThreadExecutionState(ES_CONTINUOUS);
#endif
    m_held = false;
}

} // namespace oxel
