"""https servers on loopback for the tests, the one way they start.

Their certificate (untrusted_server.pem, beside this file) is self-signed for
127.0.0.1 and marked as a CA: no system trusts it, and a program that takes
it as its root (release-check --cacert) trusts the servers.
"""

import contextlib
import http.server
import os
import ssl
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
CERTIFICATE = os.path.join(HERE, "untrusted_server.pem")

# Which TLS versions a server accepts: what its ssl module allows, at most
# TLS 1.2, or TLS 1.3 alone (a common "modern" server profile).
TLS_ANY = "any"
TLS_1_2_AT_MOST = "tls1.2-at-most"
TLS_1_3_ONLY = "tls1.3-only"


def _page_handler(page):
    class Handler(http.server.BaseHTTPRequestHandler):
        """GET /redirect?to=ADDRESS answers 302 to ADDRESS; any other path answers the page (HEAD: its headers)."""

        def do_HEAD(self):
            self.do_GET(body=False)

        def do_GET(self, body=True):
            parts = urllib.parse.urlsplit(self.path)
            if parts.path == "/redirect":
                self.send_response(302)
                self.send_header("Location", urllib.parse.parse_qs(parts.query)["to"][0])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            if body:
                self.wfile.write(page)

        def log_message(self, *args):
            pass

    return Handler


@contextlib.contextmanager
def https_server(page=None, versions=TLS_ANY):
    """An https server on a free loopback port; yields its address ("https://127.0.0.1:PORT/").

    page: bytes answered at every path (and /redirect?to=ADDRESS redirects);
    None: the files of the current directory.
    """
    handler = http.server.SimpleHTTPRequestHandler if page is None else _page_handler(page)
    server = http.server.HTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERTIFICATE)
    if versions == TLS_1_2_AT_MOST:
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    elif versions == TLS_1_3_ONLY:
        context.minimum_version = ssl.TLSVersion.TLSv1_3
    server.socket = context.wrap_socket(server.socket, server_side=True)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"https://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


def untrusted_https_server():
    """An https server on a free loopback port whose certificate nobody trusts; yields its address."""
    return https_server()
