#include "webmenu/qrcode.h"

#include "platform/seams/logging.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace oxel {

QrCode QrCode::encode(const QString &text)
{
    QrCode code;
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return code;
    // Case-sensitive with 8-bit as the fallback mode: digits and upper-case
    // runs still get their denser modes.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> symbol(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!symbol) {
        qCWarning(lcQr) << "cannot encode" << bytes.size()
                        << "bytes as a QR code:" << std::generic_category().message(errno).c_str();
        return code;
    }
    code.m_version = symbol->version;
    code.m_size = symbol->width;
    code.m_modules.resize(size_t(symbol->width) * size_t(symbol->width));
    // The lowest bit of each byte is the module's colour; the others say how
    // the library placed it.
    for (size_t i = 0; i < code.m_modules.size(); ++i)
        code.m_modules[i] = (symbol->data[i] & 1) != 0;
    return code;
}

} // namespace oxel
