"""Test HTTP(S) server for the HTTP builtins, on 127.0.0.1 only.

Endpoints (same on both ports):
  /ok      200 with the body "hello"
  /echo    200 with what the request carried, one item a line:
             METHOD <method>
             HEADER <name>: <value>      (one line per header, in order)
             JSON ok | JSON error | JSON none   (is the body valid JSON?)
             BODY
             <the body bytes>
  /short   200 with the method, a blank and the body
  /silent  accepts the request and never answers (until the client leaves
           or 120 s have passed)
  /endless 200 without a length, then "x" blocks without end (until the
           client leaves or 120 s have passed)
  /big     200 announcing a length of 1 GB, then nothing more
  /to-file 302 to file:///etc/hostname
  other    404 with the body "no such page"
Any method is accepted, custom ones included. The hostile endpoints stop on
their own, so a client that never gives up cannot keep the server busy.

A third port never completes a connection: it listens, accepts nothing, and
its queue is kept full, so a client's connection attempt waits until the
client gives up.

Usage: http_server.py <ready file> <cert file> <key file>. Once all three
listen, the ready file receives "<http port> <https port> <stalled port>".
"""
import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def __getattr__(self, name):
        # BaseHTTPRequestHandler dispatches to do_<METHOD>; answer them all.
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)

    def log_message(self, *args):
        pass

    def send(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/ok":
            self.send(200, b"hello")
        elif self.path == "/short":
            self.send(200, self.command.encode("ascii") + b" " + body)
        elif self.path == "/silent":
            self.close_connection = True
            deadline = time.monotonic() + 120
            self.connection.settimeout(1)
            while time.monotonic() < deadline:
                try:
                    if not self.connection.recv(1024):
                        break  # the client left
                except OSError as e:
                    if not isinstance(e, TimeoutError):
                        break
        elif self.path == "/endless":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            deadline = time.monotonic() + 120
            block = b"x" * 65536
            try:
                while time.monotonic() < deadline:
                    self.wfile.write(block)
            except OSError:
                pass  # the client left
        elif self.path == "/big":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            self.wfile.write(b"x" * 1024)
            self.wfile.flush()
            time.sleep(2)
        elif self.path == "/to-file":
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname")
            self.send_header("Content-Length", "5")
            self.end_headers()
            self.wfile.write(b"moved")
        elif self.path == "/echo":
            lines = ["METHOD " + self.command]
            lines += ["HEADER %s: %s" % (k, v) for k, v in self.headers.items()]
            if not body:
                lines.append("JSON none")
            else:
                try:
                    json.loads(body.decode("utf-8"))
                    lines.append("JSON ok")
                except ValueError:
                    lines.append("JSON error")
            lines.append("BODY")
            self.send(200, ("\n".join(lines) + "\n").encode("utf-8") + body)
        else:
            self.send(404, b"no such page")


def stalled_listener():
    """A listening socket that never accepts, with its queue filled by
    connections of its own: the kernel drops further connection requests."""
    stalled = socket.socket()
    stalled.bind(("127.0.0.1", 0))
    stalled.listen(0)
    fillers = []
    for _ in range(3):
        c = socket.socket()
        c.setblocking(False)
        try:
            c.connect(stalled.getsockname())
        except BlockingIOError:
            pass
        fillers.append(c)
    return stalled, fillers


def main():
    ready, cert, key = sys.argv[1:4]
    plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    stalled, fillers = stalled_listener()
    tmp = ready + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d %d\n" % (plain.server_address[1], secure.server_address[1],
                                stalled.getsockname()[1]))
    os.replace(tmp, ready)
    threading.Event().wait()


if __name__ == "__main__":
    main()
