"""A loopback HTTP server for the HTTP tests.

Binds 127.0.0.1 on a port of the system's choosing and prints that port as its first line. Commands
arrive one a line on standard input, and each answer is one line on standard output:
  release        lets every held request answer                      -> "ok"
  stats          "<most connections open at once> <open now> <ids of held requests in start order>"
  wait <n>       waits until n requests are held in all, then answers as "stats" does
  reset          forgets the statistics and releases the held requests -> "ok"
The end of standard input ends the server. With "--tls CERT KEY" the server speaks HTTPS with that
certificate and key (PEM files).

Paths:
  /echo          answers 200 with lines "key<TAB>value" describing the request: method, path, query,
                 one "header" line a field, "body" in hex, and for multipart/form-data bodies one
                 "field" line a part (name, filename or "-", content in hex) as Python's email
                 parser reads them
  /status/<n>    answers status n with the body "status <n>"
  /hold?id=<id>  waits until released, then answers "<id>"
  /stall         reads the request and never answers
  /reset         reads the request and resets the connection
  /garbage       answers bytes that are not HTTP and closes
  /redirect      answers 302 to /echo with a body of its own
  /big?n=<n>     answers n bytes: byte i is i % 251
  /fields        answers with a repeated field in two spellings and a field folded over two lines
  /interim       answers 103 with a field of its own, then 200
"""

import email.parser
import email.policy
import http.server
import socket
import socketserver
import ssl
import struct
import sys
import threading
import urllib.parse

lock = threading.Condition()
open_now = 0
most_open = 0
held = []
release_round = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; without this, delayed acknowledgements slow each
    # answer down by tens of milliseconds.
    disable_nagle_algorithm = True

    def setup(self):
        global open_now, most_open
        super().setup()
        with lock:
            open_now += 1
            most_open = max(most_open, open_now)

    def finish(self):
        global open_now
        try:
            super().finish()
        finally:
            with lock:
                open_now -= 1

    def log_message(self, format, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, status, payload, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(payload)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def echo(self):
        url = urllib.parse.urlsplit(self.path)
        data = self.body()
        lines = ["method\t" + self.command, "path\t" + url.path, "query\t" + url.query]
        for name, value in self.headers.items():
            lines.append("header\t%s\t%s" % (name, value))
        lines.append("body\t" + data.hex())
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            head = ("Content-Type: %s\r\n\r\n" % content_type).encode()
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + data)
            lines.append("defects\t%d" % len(message.defects))
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                filename = part.get_filename()
                content = part.get_payload(decode=True)
                lines.append("field\t%s\t%s\t%s" % (name, "-" if filename is None else filename, content.hex()))
        self.answer(200, ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))

    def hold(self):
        self.body()
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        ident = query.get("id", ["?"])[0]
        with lock:
            held.append(ident)
            lock.notify_all()
            start = release_round
            lock.wait_for(lambda: release_round != start, timeout=30)
        self.answer(200, ident.encode())

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/echo":
            self.echo()
        elif url.path.startswith("/status/"):
            status = int(url.path[len("/status/"):])
            self.body()
            self.answer(status, b"status %d" % status)
        elif url.path == "/hold":
            self.hold()
        elif url.path == "/stall":
            self.body()
            with lock:
                lock.wait(timeout=30)
            self.close_connection = True
        elif url.path == "/reset":
            self.body()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
        elif url.path == "/garbage":
            self.body()
            self.wfile.write(b"this is not http\r\n\r\n")
            self.close_connection = True
        elif url.path == "/redirect":
            self.body()
            self.answer(302, b"moved", [("Location", "/echo?from=redirect")])
        elif url.path == "/fields":
            self.body()
            self.answer(200, b"fields", [("X-Dup", "one"), ("X-Dup", "two"), ("x-dup", "three"),
                                         ("X-Fold", "first\r\n   second")])
        elif url.path == "/interim":
            self.body()
            self.wfile.write(b"HTTP/1.1 103 Early Hints\r\nLink: </a>; rel=preload\r\n\r\n"
                             b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal")
        elif url.path == "/big":
            self.body()
            count = int(urllib.parse.parse_qs(url.query)["n"][0])
            self.answer(200, bytes(i % 251 for i in range(count)))
        else:
            self.body()
            self.answer(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def handle_error(self, request, client_address):
        pass  # resets and closed connections are what some tests are about


def main():
    global most_open, release_round
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    for line in sys.stdin:
        command = line.strip()
        with lock:
            if command == "release":
                release_round += 1
                lock.notify_all()
                answer = "ok"
            elif command.startswith("wait "):
                count = int(command[len("wait "):])
                lock.wait_for(lambda: len(held) >= count, timeout=30)
                answer = "%d %d %s" % (most_open, open_now, ",".join(held))
            elif command == "stats":
                answer = "%d %d %s" % (most_open, open_now, ",".join(held))
            elif command == "reset":
                most_open = open_now
                held.clear()
                release_round += 1
                lock.notify_all()
                answer = "ok"
            else:
                answer = "unknown"
        print(answer, flush=True)
    # Held and stalled handlers are daemon threads; they end with the process.


main()
