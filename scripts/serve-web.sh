#!/bin/sh
# Serves the browser's site (build-web/site/, made by scripts/web.sh) on the loopback address, at
# PORT (8000 unless given; 0 picks a free one), as a real web server should: each file's brotli or
# gzip copy where the request accepts it (Content-Encoding: br or gzip, Vary: Accept-Encoding),
# the right type for every file (application/wasm for the program), the hashed names cached for a
# year (Cache-Control: immutable), the page asked again each time (no-cache). Prints the address
# it serves on its first line; runs until it is stopped.
#   scripts/serve-web.sh [PORT]
set -e
cd "$(dirname "$0")/.."
site=build-web/site
[ -f "$site/index.html" ] || { echo "serve-web.sh: no site in $site (scripts/web.sh makes it)" >&2; exit 1; }
exec python3 -u -c '
import http.server, os, re, sys

site, port = sys.argv[1], int(sys.argv[2])
types = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".wasm": "application/wasm", ".jpg": "image/jpeg", ".mp3": "audio/mpeg",
         ".bin": "application/octet-stream"}
hashed = re.compile(r"\.[0-9a-f]{16}\.[a-z0-9]+$")

class Site(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *arguments, **options):
        super().__init__(*arguments, directory=site, **options)

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or path.endswith((".br", ".gz")):
            self.send_error(404)
            return None
        accepted = [part.split(";")[0].strip()
                    for part in self.headers.get("Accept-Encoding", "").split(",")]
        encoding, sent = None, path
        for name, suffix in (("br", ".br"), ("gzip", ".gz")):
            if name in accepted and os.path.isfile(path + suffix):
                encoding, sent = name, path + suffix
                break
        try:
            file = open(sent, "rb")
        except OSError:
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Type",
                         types.get(os.path.splitext(path)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(os.fstat(file.fileno()).st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "public, max-age=31536000, immutable"
                         if hashed.search(path) else "no-cache")
        self.end_headers()
        return file

    def log_message(self, format, *arguments):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Site)
print("serving %s on http://127.0.0.1:%d/" % (site, server.server_address[1]), flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
' "$site" "${1:-8000}"
