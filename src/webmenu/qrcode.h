#pragma once

// A QR code symbol for a short text such as an address to open on a phone:
// the square matrix of dark and light modules, without the quiet zone.

#include <QString>

#include <vector>

namespace oxel {

class QrCode
{
public:
    // The text's UTF-8 bytes at error correction level M, the smallest
    // version that holds them. A null code if the text cannot be encoded.
    static QrCode encode(const QString &text);

    bool isNull() const { return m_size == 0; }
    int version() const { return m_version; }
    // Modules per side: 17 + 4 * version.
    int size() const { return m_size; }
    bool dark(int x, int y) const { return m_modules[size_t(y) * size_t(m_size) + size_t(x)]; }

    friend bool operator==(const QrCode &, const QrCode &) = default;

private:
    int m_version = 0;
    int m_size = 0;
    std::vector<bool> m_modules;
};

} // namespace oxel
