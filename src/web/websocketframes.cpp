/*
 * Builds the handshake's accept key and the server's frames, and takes client frames apart.
 * Nothing is kept between calls: readClientFrame looks only at the start of the bytes it is given,
 * so its caller holds the buffer, waits for more on Incomplete and moves on by `length` after an
 * Ok. Close frames go through serverFrame like every other frame built here.
 */
#include "web/websocketframes.h"

#include <QCryptographicHash>

namespace oxel {

namespace {

// The fixed GUID every WebSocket server appends to the client's key.
constexpr QByteArrayView HandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

} // namespace

QByteArray webSocketAccept(QByteArrayView key)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(key);
    sha1.addData(HandshakeGuid);
    return sha1.result().toBase64();
}

bool isWebSocketKey(QByteArrayView key)
{
    // Sixteen bytes are five groups of three (20 characters) and one byte left over (2 characters
    // and "=="), so 22 characters remain to be checked.
    if (key.size() != 24 || !key.endsWith("=="))
        return false;
    for (const char c : key.first(22)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray serverFrame(quint8 opcode, QByteArrayView payload)
{
    QByteArray frame;
    const qsizetype n = payload.size();
    // The longest header is 10 bytes: two, then an eight-byte length.
    frame.reserve(n + 10);
    frame += char(0x80 | (opcode & 0x0f));
    // A length takes the shortest form, high byte first: 125 is the one byte 125, while 300 is
    // sent as 126, 0x01, 0x2c.
    if (n < 126) {
        frame += char(n);
    } else if (n < 65536) {
        frame += char(126);
        frame += char(n >> 8);
        frame += char(n & 0xff);
    } else {
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((quint64(n) >> shift) & 0xff);
    }
    frame += payload;
    return frame;
}

QByteArray closeFrame(quint16 code, QByteArrayView reason)
{
    QByteArray payload;
    payload += char(code >> 8);
    payload += char(code & 0xff);
    // A control frame carries at most 125 bytes and the code takes two, so a longer reason is cut
    // to 123 bytes.
    payload += reason.first(std::min<qsizetype>(reason.size(), 123));
    return serverFrame(WsOpcode::Close, payload);
}

ClientFrame readClientFrame(QByteArrayView buffered, qsizetype maxPayload)
{
    using V = ClientFrame::Verdict;
    ClientFrame frame;
    // The verdict starts as Incomplete, so a bare return of `frame` asks for more bytes.
    if (buffered.size() < 2)
        return frame;
    const auto byte = [&](qsizetype i) { return quint8(buffered[i]); };
    frame.fin = byte(0) & 0x80;
    frame.opcode = byte(0) & 0x0f;
    const bool masked = byte(1) & 0x80;
    quint64 length = byte(1) & 0x7f;
    const bool control = frame.opcode & 0x08;
    const bool known = frame.opcode <= WsOpcode::Binary ||
                       (frame.opcode >= WsOpcode::Close && frame.opcode <= WsOpcode::Pong);
    // No extensions were agreed, so no reserved bit may be set; a client
    // must mask every frame; control frames are short and whole.
    if ((byte(0) & 0x70) || !known || !masked || (control && (!frame.fin || length > 125))) {
        frame.verdict = V::ProtocolError;
        return frame;
    }
    qsizetype at = 2;
    if (length >= 126) {
        const int extra = length == 126 ? 2 : 8;
        if (buffered.size() < at + extra)
            return frame;
        length = 0;
        for (int i = 0; i < extra; ++i)
            length = (length << 8) | byte(at + i);
        at += extra;
        // The shortest form is the only form, and the top bit is clear.
        if ((extra == 2 && length < 126) || (extra == 8 && (length < 65536 || (length >> 63)))) {
            frame.verdict = V::ProtocolError;
            return frame;
        }
    }
    // Needs a `maxPayload` that is not negative. Checking it here also keeps the casts to
    // qsizetype below in range.
    if (length > quint64(maxPayload)) {
        frame.verdict = V::TooBig;
        return frame;
    }
    if (buffered.size() < at + 4 + qsizetype(length))
        return frame;
    const QByteArrayView mask = buffered.sliced(at, 4);
    at += 4;
    frame.payload.resize(qsizetype(length));
    // The four mask bytes repeat from the payload's start: byte 5 is XORed with mask[1].
    for (qsizetype i = 0; i < qsizetype(length); ++i)
        frame.payload[i] = char(buffered[at + i] ^ mask[i % 4]);
    // Set only with Ok: a five-byte text gives 2 + 4 + 5 = 11.
    frame.length = at + qsizetype(length);
    frame.verdict = V::Ok;
    return frame;
}

} // namespace oxel
