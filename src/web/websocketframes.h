#pragma once

// The WebSocket wire format as this server speaks it (RFC 6455): the
// handshake's accept key, the frames it sends (never masked, never
// fragmented) and a reader of the frames a client sends (always masked).
// Pure: works on bytes.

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

// The first frame of `buffered`; a payload over `maxPayload` is refused
// from its header alone, before it is gathered.
ClientFrame readClientFrame(QByteArrayView buffered, qsizetype maxPayload);

} // namespace oxel
