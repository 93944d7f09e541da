"""The runtime download offered by the choice dialog: an archive served by a
real HTTP server on the loopback address, stored whole as jre.tar.gz in the
payload directory, and every way a transfer can fail reported as a failed
download that leaves no file."""
import hashlib
import http.server
import io
import tarfile
import threading
import time
import unittest

from quarn_harness import (DOWNLOAD_FAILED, NOT_A_PROGRAM, REFUSED_PREFIX, STANDIN, WININET_MISSING, LauncherTestCase,
                           build, qtool, reg_delete, run)


def runtime_archive():
    """A stand-in runtime as a gzip-compressed tar whose main ends the
    launcher with exit code 7: when that code comes back, every byte of
    the archive arrived (inflate checks the gzip CRC)."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        def add(name, data):
            info = tarfile.TarInfo("jre-17/" + name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
        add("bin/java.exe", (STANDIN / "java.exe").read_bytes())
        add("bin/client/jvm.dll", (STANDIN / "jvm.dll").read_bytes())
        add("bin/standin-output.bin", b'openjdk version "17.0.9" 2023-10-17\r\n')
        add("bin/client/jvm-behaviour.txt", b"exit 7\n")
    return out.getvalue()


ARCHIVE = runtime_archive()
RAN = 7


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, length=None, status=200):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        self.server.requests.append((self.path, self.headers.get("User-Agent")))
        path = self.path
        if path == "/jre.tar.gz":
            self.send_body(ARCHIVE)
        elif path == "/empty":
            self.send_body(b"")
        elif path == "/missing":
            self.send_body(b"<html>not found</html>", status=404)
        elif path == "/short":
            self.send_body(ARCHIVE[:50000], length=len(ARCHIVE))
        elif path == "/moved":
            self.send_response(302)
            self.send_header("Location", "/jre.tar.gz")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/no-length":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(ARCHIVE)
            self.close_connection = True
        elif path == "/slow":
            # A trickle: the statistics line shows while it lasts.
            self.send_response(200)
            self.send_header("Content-Length", str(len(ARCHIVE)))
            self.end_headers()
            piece = len(ARCHIVE) // 4 + 1
            for start in range(0, len(ARCHIVE), piece):
                self.wfile.write(ARCHIVE[start:start + piece])
                self.wfile.flush()
                time.sleep(0.4)
        elif path == "/trickle":
            # A link of 16 KB/s for three seconds, then the rest at once.
            self.send_response(200)
            self.send_header("Content-Length", str(len(ARCHIVE)))
            self.end_headers()
            for start in range(0, 48 * 1024, 1024):
                self.wfile.write(ARCHIVE[start:start + 1024])
                self.wfile.flush()
                time.sleep(1 / 16)
            self.wfile.write(ARCHIVE[48 * 1024:])
            self.wfile.flush()


class LoopbackServer:
    def __enter__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.requests = []
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class Download(LauncherTestCase):
    def download(self, server, path, config=""):
        """Chooses Download in a launcher that finds no VM."""
        (self.dir / "app.jar").write_bytes(b"a")
        launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                         'jreDownloadUrl = "%s"\n%s' % (server.url(path), config), self.dir,
                         "download%d.exe" % len(list(self.dir.glob("*.exe"))))
        return run(launcher, choice=["download"], timeout_ms=30000)

    def test_the_archive_arrives_whole_and_its_runtime_runs(self):
        with LoopbackServer() as server:
            for path in ("/jre.tar.gz", "/moved", "/slow"):
                with self.subTest(path=path):
                    result = self.download(server, path)
                    self.assertEqual(result.boxes(), [])
                    self.assertEqual(result.exit_code, RAN)
            self.assertIn(("/jre.tar.gz", "ostraline download agent"), server.server.requests)

    def test_statistics_line_while_downloading(self):
        with LoopbackServer() as server:
            result = self.download(server, "/slow")
        status = result.progress().control(1002)
        self.assertRegex(status["text"], r"^\d+\.\d\d MB of \d+\.\d\d MB \(\d+\.\d%\) at \d+\.\d kb/s$")

    def test_empty_archive_counts_as_a_download(self):
        # Nothing to unpack: the runtime's selection fails, and the program
        # never ran.
        with LoopbackServer() as server:
            result = self.download(server, "/empty")
        [box] = result.boxes()
        self.assertTrue(box.text().startswith(REFUSED_PREFIX) and box.text().endswith("\n\n" + NOT_A_PROGRAM),
                        box.text())
        self.assertEqual(result.exit_code, 1)

    def test_failures_leave_no_file(self):
        with LoopbackServer() as server:
            for path in ("/missing", "/short", "/no-length"):
                with self.subTest(path=path):
                    (self.dir / "app.jar").write_bytes(b"a")
                    launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                                     'jreDownloadUrl = "%s"\n' % server.url(path), self.dir, "fail.exe")
                    result = run(launcher, choice=["download"], snapshot_temp=True, timeout_ms=30000)
                    self.assertEqual([b.text() for b in result.boxes()], [DOWNLOAD_FAILED])
                    files = [f["name"] for d in result.temp_snapshot["directories"]
                             if d["name"] not in self.payload_dirs_before for f in d["files"]]
                    self.assertEqual(files, ["app.jar"])
                    self.assertEqual(result.exit_code, 1)

    def test_digest_decides_whether_the_archive_is_kept(self):
        right = hashlib.sha256(ARCHIVE).hexdigest()
        with LoopbackServer() as server:
            for digest, kept in ((right.upper(), True), ("0" * 64, False)):
                with self.subTest(kept=kept):
                    result = self.download(server, "/jre.tar.gz", 'jreArchiveSha256 = "%s"\n' % digest)
                    self.assertEqual([b.text() for b in result.boxes()], [] if kept else [DOWNLOAD_FAILED])
                    self.assertEqual(result.exit_code, RAN if kept else 1)

    def test_a_statistics_format_that_is_not_four_numbers_is_not_used(self):
        with LoopbackServer() as server:
            result = self.download(server, "/slow", '[texts]\ndownloadProgress = "%s %n %.1f"\n')
        self.assertRegex(result.progress().control(1002)["text"], r" MB of \d+\.\d\d MB \(")

    def test_without_wininet(self):
        # Wine's per-program setting: no wininet.dll for this launcher.
        overrides = "Software\\Wine\\AppDefaults\\nowininet.exe\\DllOverrides"
        qtool("reg-set", overrides, "wininet", "")
        self.addCleanup(reg_delete, "Software\\Wine\\AppDefaults\\nowininet.exe")
        with LoopbackServer() as server:
            (self.dir / "app.jar").write_bytes(b"a")
            launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                             'jreDownloadUrl = "%s"\n' % server.url("/jre.tar.gz"), self.dir, "nowininet.exe")
            result = run(launcher, choice=["download"])
            self.assertEqual(server.server.requests, [])
        self.assertEqual([b.text() for b in result.boxes()],
                         [WININET_MISSING])
        self.assertEqual(result.exit_code, 1)


if __name__ == "__main__":
    unittest.main()
