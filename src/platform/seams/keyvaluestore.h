#pragma once

// The per-user store of text values that carries the operator's setup from
// one run to the next, addressed by section and key (the application is fixed
// by whoever opens the store). A seam, so the settings logic needs no Qt binding.

#include <QString>

namespace oxel {

class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;

    // The stored text, or `defaultValue` when the key does not exist. A key
    // that exists with the empty text gives the empty text.
    virtual QString read(const QString &section, const QString &key, const QString &defaultValue) const = 0;

    // Stores the text, creating section and key as needed. False when the
    // store already knows that writing fails.
    virtual bool write(const QString &section, const QString &key, const QString &value) = 0;

    // Writes everything out; false when the store could not be written.
    virtual bool sync() = 0;

    // Why the store cannot be read or written, in words for the operator
    // (German); empty while nothing is wrong.
    virtual QString problem() const { return QString(); }
};

} // namespace oxel
