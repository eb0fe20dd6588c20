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
  other    404 with the body "no such page"
Any method is accepted, custom ones included.

Usage: http_server.py <ready file> <cert file> <key file>. Once both servers
listen, the ready file receives "<http port> <https port>".
"""
import json
import os
import ssl
import sys
import threading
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


def main():
    ready, cert, key = sys.argv[1:4]
    plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    tmp = ready + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d\n" % (plain.server_address[1], secure.server_address[1]))
    os.replace(tmp, ready)
    threading.Event().wait()


if __name__ == "__main__":
    main()
