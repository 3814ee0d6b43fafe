/*
 * Builds the frames a server sends and parses those a client sends. Parsing is layered:
 * ClientMessages::read runs readClientFrame on the front of the buffer, joins fragments and hands
 * back one event per call. Nothing here removes bytes, so the caller has to drop event.length
 * bytes before it reads again. Between calls the object keeps the partial message, its opcode and
 * the UTF-8 state, which ties one object to one connection.
 */
#include "web/websocketframes.h"

#include <QCryptographicHash>

#include <utility>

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
    // 16 bytes give 22 Base64 characters and two of padding, 24 in all. The size test also has to
    // come first so that first(22) below stays in range.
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
    // The longest header is two bytes plus an eight-byte length.
    frame.reserve(n + 10);
    frame += char(0x80 | (opcode & 0x0f));
    // The length takes the shortest of three forms, most significant byte first: 125 fits in the
    // second byte, 300 becomes 126, 0x01, 0x2c, and 65536 needs 127 and eight bytes.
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
    // A control frame holds at most 125 payload bytes and the code takes two, which leaves 123 for
    // the reason.
    payload += reason.first(std::min<qsizetype>(reason.size(), 123));
    return serverFrame(WsOpcode::Close, payload);
}

ClientFrame readClientFrame(QByteArrayView buffered, qsizetype maxPayload)
{
    using V = ClientFrame::Verdict;
    ClientFrame frame;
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
        // 126 and 127 are markers, not lengths: the real length follows in two or eight bytes. For
        // 0x01, 0x2c the loop gives (1 << 8) | 0x2c = 300.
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
    // Past this test the length is at most 125 or maxPayload, so the casts to qsizetype below keep
    // its value. maxPayload must not be negative, since the cast here would make it huge.
    if (!control && length > quint64(maxPayload)) {
        frame.verdict = V::TooBig;
        return frame;
    }
    if (buffered.size() < at + 4 + qsizetype(length))
        return frame;
    // The four mask bytes sit between the length and the payload; payload byte i is XORed with
    // mask byte i % 4.
    const QByteArrayView mask = buffered.sliced(at, 4);
    at += 4;
    frame.payload.resize(qsizetype(length));
    for (qsizetype i = 0; i < qsizetype(length); ++i)
        frame.payload[i] = char(buffered[at + i] ^ mask[i % 4]);
    // Set for Ok alone. Other verdicts leave it 0, though fin and opcode may already be filled in,
    // so the verdict has to be looked at first.
    frame.length = at + qsizetype(length);
    frame.verdict = V::Ok;
    return frame;
}

bool isWireCloseCode(quint16 code)
{
    // 1012 to 1014 are registered since (restart, try again later, bad
    // gateway); this server sends 1013 itself.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// The state outlives the call. With E2 82 AC split after 82, the first call ends with m_need at 1
// and the next one takes AC as the missing byte.
bool Utf8Check::add(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto b = quint8(c);
        if (m_need > 0) {
            if (b < m_low || b > m_high)
                return false;
            --m_need;
            // A narrowed range holds for the second byte alone. Restoring it here also means that
            // each first byte finds 80 to bf and needs to change just one bound.
            m_low = 0x80;
            m_high = 0xbf;
            continue;
        }
        if (b < 0x80)
            continue;
        // The first byte tells the length and narrows the second byte's
        // range (no overlong forms, no surrogates, nothing past U+10FFFF).
        if (b >= 0xc2 && b <= 0xdf) {
            m_need = 1;
        } else if (b >= 0xe0 && b <= 0xef) {
            m_need = 2;
            if (b == 0xe0)
                m_low = 0xa0;
            else if (b == 0xed)
                m_high = 0x9f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            m_need = 3;
            if (b == 0xf0)
                m_low = 0x90;
            else if (b == 0xf4)
                m_high = 0x8f;
        } else {
            return false;
        }
    }
    return true;
}

ClientMessages::ClientMessages(qsizetype maxMessage)
    : m_maxMessage(maxMessage)
{
}

// Starts from a fresh event, so length is 0 even if this call had already taken fragments. m_done
// makes later reads return Incomplete without looking at the bytes.
ClientMessages::Event ClientMessages::fail(quint16 code)
{
    m_done = true;
    Event event;
    event.kind = Event::Kind::Fail;
    event.code = code;
    return event;
}

ClientMessages::Event ClientMessages::read(QByteArrayView buffered)
{
    using K = Event::Kind;
    Event event;
    if (m_done)
        return event;
    for (;;) {
        // The limit passed on is the room left: with a maximum of 1000 and 600 bytes gathered, a
        // fragment of 401 is TooBig. event.length doubles as the offset of the next frame.
        const ClientFrame frame =
            readClientFrame(buffered.sliced(event.length), m_maxMessage - m_message.size());
        switch (frame.verdict) {
        // length may be above 0 here: those fragments are already in m_message and would be added
        // twice if the caller kept them.
        case ClientFrame::Verdict::Incomplete: return event;
        case ClientFrame::Verdict::ProtocolError: return fail(WsClose::ProtocolError);
        case ClientFrame::Verdict::TooBig: return fail(WsClose::TooBig);
        case ClientFrame::Verdict::Ok: break;
        }
        event.length += frame.length;
        switch (frame.opcode) {
        case WsOpcode::Ping:
        case WsOpcode::Pong:
            // Returns without touching m_message or m_opcode, so a message in progress goes on
            // after it.
            event.kind = frame.opcode == WsOpcode::Ping ? K::Ping : K::Pong;
            event.payload = frame.payload;
            return event;
        case WsOpcode::Close: {
            const QByteArray &p = frame.payload;
            m_done = true;
            event.kind = K::Close;
            event.code = WsClose::Normal;
            if (p.isEmpty())
                return event;
            // The modulo keeps the index valid for a one-byte payload, which the next test refuses
            // anyway. 0x03, 0xe8 gives 1000.
            event.code = quint16((quint8(p[0]) << 8) | quint8(p[1 % p.size()]));
            if (p.size() == 1 || !isWireCloseCode(event.code))
                return fail(WsClose::ProtocolError);
            Utf8Check reason;
            if (!reason.add(QByteArrayView(p).sliced(2)) || !reason.complete())
                return fail(WsClose::NotUtf8);
            return event;
        }
        default: break;
        }
        // A data frame: the first of a message, or its next fragment.
        const bool continuation = frame.opcode == WsOpcode::Continuation;
        // Refuses both a continuation with no message open and a new text or binary frame while
        // one is. Continuation is itself 0, so m_opcode can use 0 for none.
        if (continuation == (m_opcode == 0))
            return fail(WsClose::ProtocolError);
        if (!continuation) {
            m_opcode = frame.opcode;
            m_utf8 = {};
        }
        m_message += frame.payload;
        // A character may be cut at the end of a fragment, but not at the end of the message.
        if (m_opcode == WsOpcode::Text && (!m_utf8.add(frame.payload) || (frame.fin && !m_utf8.complete())))
            return fail(WsClose::NotUtf8);
        if (frame.fin) {
            event.kind = K::Message;
            event.opcode = m_opcode;
            // Leaves m_message empty, so the next message has the whole limit again.
            event.payload = std::exchange(m_message, {});
            m_opcode = 0;
            return event;
        }
    }
}

} // namespace oxel
