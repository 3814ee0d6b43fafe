#pragma once

// Counts the queued calls that reach an object, each a turn of its thread's
// event loop: install it as the object's event filter.

#include <QEvent>
#include <QObject>

namespace oxel::testing {

struct QueuedCalls : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::MetaCall;
        return false;
    }
};

} // namespace oxel::testing
