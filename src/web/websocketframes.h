#pragma once

// The WebSocket wire format as this server speaks it (RFC 6455): the
// handshake's accept key, the frames it sends (never masked, never
// fragmented), a reader of the frames a client sends (always masked) and
// one of the messages they make up. Pure: works on bytes.

#include <QByteArray>
#include <QByteArrayView>

namespace oxel {

namespace WsOpcode {
inline constexpr quint8 Continuation = 0x0;
inline constexpr quint8 Text = 0x1;
inline constexpr quint8 Binary = 0x2;
inline constexpr quint8 Close = 0x8;
inline constexpr quint8 Ping = 0x9;
inline constexpr quint8 Pong = 0xa;
} // namespace WsOpcode

namespace WsClose {
inline constexpr quint16 Normal = 1000;
inline constexpr quint16 GoingAway = 1001;
inline constexpr quint16 ProtocolError = 1002;
inline constexpr quint16 NotUtf8 = 1007;
inline constexpr quint16 TooBig = 1009;
inline constexpr quint16 TryAgainLater = 1013;
} // namespace WsClose

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
QByteArray webSocketAccept(QByteArrayView key);

// Whether a Sec-WebSocket-Key is what a client must send: 16 bytes in Base64.
bool isWebSocketKey(QByteArrayView key);

// One whole server frame (FIN set, unmasked).
QByteArray serverFrame(quint8 opcode, QByteArrayView payload);
inline QByteArray textFrame(QByteArrayView utf8)
{
    return serverFrame(WsOpcode::Text, utf8);
}
QByteArray closeFrame(quint16 code, QByteArrayView reason = {});

struct ClientFrame
{
    enum class Verdict : quint8 {
        Incomplete,    // more bytes needed
        Ok,            // one frame, unmasked into `payload`
        ProtocolError, // 1002: unmasked, reserved bits or opcode, a bad control frame
        TooBig,        // 1009: a payload over the limit
    };
    Verdict verdict = Verdict::Incomplete;
    bool fin = false;
    quint8 opcode = 0;
    QByteArray payload;
    // Bytes of the frame, header and payload.
    qsizetype length = 0;
};

// The first frame of `buffered`; a data frame's payload over `maxPayload`
// is refused from its header alone, before it is gathered (control frames
// have their own bound of 125 bytes).
ClientFrame readClientFrame(QByteArrayView buffered, qsizetype maxPayload);

// Whether a close code may be sent on the wire: those of the protocol that
// mean something there (1005, 1006 and 1015 only stand in for a missing
// code inside an endpoint) and those of applications (3000 to 4999).
bool isWireCloseCode(quint16 code);

// UTF-8 checked piece by piece, so that a character split across frames
// is whole again: overlong forms, surrogates and code points past U+10FFFF
// are refused as soon as their first wrong byte comes.
class Utf8Check
{
public:
    // False once the bytes so far can no longer be UTF-8.
    bool add(QByteArrayView bytes);
    // Whether the bytes so far end with a whole character.
    bool complete() const { return m_need == 0; }

private:
    int m_need = 0;      // continuation bytes the character still needs
    quint8 m_low = 0x80; // the range of the next one
    quint8 m_high = 0xbf;
};

// What one connection's client says, frame after frame: the fragments of a
// message are put together (the size limit holds for the whole message),
// text is checked as UTF-8 as it comes, control frames may come between
// fragments, and a close frame's code and reason are checked. After a
// Fail or a Close nothing more is read.
class ClientMessages
{
public:
    explicit ClientMessages(qsizetype maxMessage);

    struct Event
    {
        enum class Kind : quint8 {
            Incomplete, // more bytes needed (fragments may have been taken)
            Message,    // a whole text or binary message
            Ping,
            Pong,
            Close, // answer with `code` (the client's, or 1000 when it gave none)
            Fail,  // close with `code`: the client broke the protocol
        };
        Kind kind = Kind::Incomplete;
        quint8 opcode = 0; // of a message: Text or Binary
        QByteArray payload;
        quint16 code = 0;
        // Bytes of `buffered` this took: its frame, and the fragments of a
        // message before it.
        qsizetype length = 0;
    };

    // The next event from the front of `buffered`.
    Event read(QByteArrayView buffered);

private:
    Event fail(quint16 code);

    qsizetype m_maxMessage;
    quint8 m_opcode = 0; // of the message in progress, 0 when none
    QByteArray m_message;
    Utf8Check m_utf8;
    bool m_done = false;
};

} // namespace oxel
