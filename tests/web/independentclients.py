#!/usr/bin/env python3
# The web server as independent clients meet it: h11 reads every HTTP answer
# to the letter, wsproto every WebSocket frame the server sends (a close code
# that may not be on the wire fails it). Usage: independentclients.py PORT,
# against a server that lists http://studio.example:9000 as an allowed
# origin. Prints one line per case; the exit status is the number that failed.
import socket
import struct
import sys
import time

import h11
from wsproto import ConnectionType, WSConnection
from wsproto.events import (AcceptConnection, CloseConnection, Message, Ping, Pong, Request,
                            TextMessage)

port = int(sys.argv[1])
failed = 0


def check(name, ok, detail=''):
    global failed
    failed += not ok
    print('ok  ' if ok else 'FAIL', name, detail)


def http(raw, whole=True):
    """The answer to raw request bytes, as h11 reads it: (response, body)."""
    s = socket.create_connection(('127.0.0.1', port), timeout=5)
    s.sendall(raw)
    client = h11.Connection(h11.CLIENT)
    method = b'HEAD' if raw.lstrip().startswith(b'HEAD') else b'GET'
    client.send(h11.Request(method=method, target='/', headers=[('Host', 'x')]))
    response, body = None, b''
    try:
        while True:
            event = client.next_event()
            if event is h11.NEED_DATA:
                client.receive_data(s.recv(65536))
            elif isinstance(event, h11.Response):
                response = event
                if not whole:
                    break
            elif isinstance(event, h11.Data):
                body += event.data
            else:
                break
    except (socket.timeout, h11.RemoteProtocolError) as error:
        print('     ', repr(error))
    s.close()
    return response, body


def header(response, name):
    return dict((k.lower(), v) for k, v in response.headers).get(name) if response else None


def status(response):
    return response.status_code if response else None


host = b'Host: 127.0.0.1:%d\r\n' % port
r, body = http(b'GET /board.json HTTP/1.1\r\n' + host + b'\r\n')
check('GET /board.json', status(r) == 200 and body.startswith(b'{'), status(r))
r, body = http(b'HEAD /board.json HTTP/1.1\r\n' + host + b'\r\n')
check('HEAD /board.json', status(r) == 200 and body == b'', status(r))
r, body = http(b'HEAD /events HTTP/1.1\r\n' + host + b'\r\n')
check('HEAD /events', status(r) == 200 and header(r, b'content-type').startswith(b'text/event-stream')
      and body == b'', status(r))
r, body = http(b'GET /events HTTP/1.1\r\n' + host + b'Origin: http://studio.example:9000\r\n\r\n', whole=False)
check('/events for a listed origin',
      status(r) == 200 and header(r, b'access-control-allow-origin') == b'http://studio.example:9000', status(r))
r, body = http(b'GET /events HTTP/1.1\r\n' + host + b'Origin: http://elsewhere.example\r\n\r\n')
check('/events for another origin', status(r) == 403, status(r))
r, body = http(b'GET / HTTP/1.1\r\n' + host + b'X-A: a\x00b\r\n\r\n')
check('NUL in a field value', status(r) == 400, status(r))
r, body = http(b'\r\nGET / HTTP/1.1\r\n' + host + b'\r\n')
check('empty line before the request line', status(r) == 200, status(r))
r, body = http(b'GET / HTTP/1.1\r\n' + host + b'X-Big: ' + b'x' * 20000 + b'\r\n\r\n')
check('oversized head', status(r) == 431, status(r))


def open_live():
    s = socket.create_connection(('127.0.0.1', port), timeout=10)
    ws = WSConnection(ConnectionType.CLIENT)
    s.sendall(ws.send(Request(host='127.0.0.1:%d' % port, target='/live')))
    return s, ws


def events(s, ws, until, seconds=10):
    """The events wsproto reads until `until(events)`, pings answered."""
    out, end = [], time.time() + seconds
    while time.time() < end:
        try:
            data = s.recv(65536)
        except socket.timeout:
            break
        ws.receive_data(data or None)
        for event in ws.events():
            out.append(event)
            if isinstance(event, Ping):
                s.sendall(ws.send(event.response()))
        if not data or until(out):
            break
    return out


def has(kind, test=lambda e: True):
    return lambda out: any(isinstance(e, kind) and test(e) for e in out)


def masked(first, payload):
    mask = b'\x01\x02\x03\x04'
    n = len(payload)
    head = bytes([first]) + (bytes([0x80 | n]) if n < 126 else bytes([0xfe]) + struct.pack('!H', n))
    return head + mask + bytes(c ^ mask[i % 4] for i, c in enumerate(payload))


s, ws = open_live()
out = events(s, ws, has(TextMessage))
check('handshake and snapshot', has(AcceptConnection)(out) and has(TextMessage, lambda e: '"snapshot"' in e.data)(out))
out = events(s, ws, has(Ping), seconds=6)
check('the server pings', has(Ping)(out))
s.sendall(ws.send(Message(data='Hel', message_finished=False)) + ws.send(Ping(b'x')) +
          ws.send(Message(data='lo', message_finished=True)))
out = events(s, ws, has(Pong), seconds=5)
check('fragments with a ping between', has(Pong, lambda e: e.payload == b'x')(out))
s.sendall(ws.send(CloseConnection(code=1000)))
out = events(s, ws, has(CloseConnection))
check('close 1000 answered', has(CloseConnection, lambda e: e.code == 1000)(out))
s.close()


def closes_with(name, frames, code):
    s, ws = open_live()
    events(s, ws, has(TextMessage))
    s.sendall(frames)
    try:
        got = [e.code for e in events(s, ws, has(CloseConnection)) if isinstance(e, CloseConnection)]
        check(name, got == [code], got)
    except Exception as error:  # wsproto refuses what the server sent
        check(name, False, repr(error))
    s.close()


closes_with('not UTF-8', masked(0x81, b'\xc3\x28'), 1007)
closes_with('a character split across fragments', masked(0x01, b'\xe2\x82') + masked(0x80, b'\xac') +
            masked(0x88, struct.pack('!H', 1000)), 1000)
closes_with('continuation without a message', masked(0x80, b'x'), 1002)
closes_with('text inside a fragmented message', masked(0x01, b'a') + masked(0x81, b'b'), 1002)
closes_with('three fragments of 2000 bytes', masked(0x01, b'a' * 2000) + masked(0x00, b'a' * 2000) +
            masked(0x80, b'a' * 2000), 1009)
for code in (1005, 1006, 1015, 999, 1004, 1016, 2999, 5000, 65535):
    closes_with('close %d' % code, masked(0x88, struct.pack('!H', code)), 1002)
for code in (1001, 3000, 4999):
    closes_with('close %d' % code, masked(0x88, struct.pack('!H', code)), code)
closes_with('close of one byte', masked(0x88, b'\x03'), 1002)
closes_with('close reason not UTF-8', masked(0x88, struct.pack('!H', 1000) + b'\xff'), 1007)
sys.exit(failed)
