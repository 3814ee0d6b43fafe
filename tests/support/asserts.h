#pragma once

// Whether calls that only code can get wrong assert (debug builds) or are
// ignored (release builds). Tests of how a release build ignores them run
// only where they cannot assert.

namespace oxel::testing {

#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
inline constexpr bool AssertsOn = true;
#else
inline constexpr bool AssertsOn = false;
#endif

} // namespace oxel::testing
