#!/usr/bin/env python3
"""Download throughput: one archive of SIZE_MB (default 200) served from a
loopback HTTP server, fetched by a launcher (Download in its choice dialog)
and by curl, one after the other in the same run. The server times each
transfer from its first to its last byte, so neither side's start-up
counts."""
import http.server
import os
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from quarn_harness import build, run, wine_temp_dir  # noqa: E402

SIZE = int(os.environ.get("SIZE_MB", "200")) * 1024 * 1024
BODY = os.urandom(1024 * 1024) * (SIZE // (1024 * 1024))
timings = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        agent = self.headers.get("User-Agent", "")
        self.send_response(200)
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        view = memoryview(BODY)
        start = time.perf_counter()
        for at in range(0, len(BODY), 1 << 20):
            self.wfile.write(view[at:at + (1 << 20)])
        self.wfile.flush()
        timings["curl" if agent.startswith("curl") else "launcher"] = time.perf_counter() - start


def main():
    work = ROOT / "build" / "bench-download"
    work.mkdir(parents=True, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/jre.tar.gz" % server.server_address[1]
    (work / "app.jar").write_bytes(b"a")
    launcher = build('executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\njreDownloadUrl = "%s"\n' % url,
                     work, "bench.exe")
    result = run(launcher, choice=["download"], timeout_ms=300000)
    if "launcher" not in timings:
        sys.exit("the launcher did not download: exit code %d, %r" % (result.exit_code, result.stderr))
    target = wine_temp_dir() / "bench-curl.bin"
    subprocess.run(["curl", "-s", "-o", str(target), url], check=True)
    target.unlink()
    server.shutdown()
    mb = len(BODY) / 1048576
    print("%-34s %9s %9s" % ("download of %d MB from loopback" % mb, "s", "MB/s"))
    for name in ("launcher", "curl"):
        print("%-34s %9.3f %9.1f" % (name, timings[name], mb / timings[name]))
    print("launcher / curl throughput: %.2f" % (timings["curl"] / timings["launcher"]))


if __name__ == "__main__":
    main()
