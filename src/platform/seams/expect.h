#pragma once

// The rule for bad arguments. A call that only code can get wrong (a group,
// channel, slot or index that no operator, file or device can choose) is a
// bug: OXEL_EXPECT(condition) asserts it in debug builds and is false in
// release builds, where the caller then ignores the call safely. Input from
// outside (files, the settings store, the wire, the command line) is never
// asserted on: its readers hold it to its range.
//
//     if (!OXEL_EXPECT(validGroup(group)))
//         return;

#include <QtGlobal>

namespace oxel::detail {

inline bool misuse([[maybe_unused]] const char *condition, [[maybe_unused]] const char *file,
                   [[maybe_unused]] int line)
{
    // Asserts exactly where Q_ASSERT does.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    qt_assert(condition, file, line);
#endif
    return false;
}

} // namespace oxel::detail

#define OXEL_EXPECT(condition)                                                                               \
    (Q_LIKELY(condition) ? true : ::oxel::detail::misuse(#condition, __FILE__, __LINE__))
