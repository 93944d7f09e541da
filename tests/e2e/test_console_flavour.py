"""The console flavour: a console program whose standard streams are the
program's, whose exit code reaches the caller, with no progress dialog, no
window watcher and its messages on standard error."""
import re
import time
import unittest

from quarn_harness import (DOWNLOAD_FAILED, FAILING_VM, WINE_RUN, X64, LauncherTestCase, _run_wine, build,
                           inspect, run, standin_behaviour, standin_vm, winpath)
from test_download import RAN, LoopbackServer

JAVA_17 = b'openjdk version "17.0.9" 2023-10-17\r\n'


class ConsoleFlavour(LauncherTestCase):
    def launcher(self, behaviour, extra="", name="tool.exe"):
        home = standin_vm(self.dir / "jre", JAVA_17)
        standin_behaviour(home, *behaviour)
        (self.dir / "tool.jar").write_bytes(b"t")
        return build('console = true\nmainClass = "a.Main"\npayload = ["tool.jar"]\nsearchList = "ETOOL_JAVA"\n'
                     + extra, self.dir, name), {"TOOL_JAVA": winpath(home)}

    def test_standard_streams_and_exit_code_are_the_programs(self):
        launcher, env = self.launcher(["echo-stdin", "exit 7"])
        code, report, _ = inspect(launcher)
        self.assertEqual((code, report["flavour"]), (0, "console"))
        result = run(launcher, env=env, stdin="hello tool\r\n", progress="none")
        self.assertEqual(result.exit_code, 7)
        self.assertEqual(result.stdout, b"read: hello tool\r\n")
        self.assertEqual(result.stderr, b"to stderr\r\n")
        self.assertEqual([w.kind for w in result.windows], [], "no progress dialog, no box")

    def test_cmd_waits_and_gets_the_exit_code(self):
        launcher, env = self.launcher(["exit 42"])
        # cmd passes the program's code on as its own.
        code, out, _ = _run_wine([str(WINE_RUN), "cmd", "/c", winpath(launcher) + " & exit %ERRORLEVEL%"], 120,
                                 dict(env))
        self.assertEqual(code, 42, out)

    def test_messages_go_to_standard_error_even_for_a_windowed_type(self):
        (self.dir / "tool.jar").write_bytes(b"t")
        launcher = build('console = true\nexecutableType = 5\nmainClass = "a.Main"\npayload = ["tool.jar"]\n'
                         + FAILING_VM, self.dir)
        result = run(launcher)
        self.assertEqual(result.boxes(), [])
        self.assertIn("The JVM could not be started.", result.stderr_lines())
        self.assertEqual(result.exit_code, 1)

    def test_no_java_at_a_console_asks_and_a_download_reports_on_standard_error(self):
        (self.dir / "tool.jar").write_bytes(b"t")
        launcher = build('console = true\nmainClass = "a.Main"\npayload = ["tool.jar"]\nsearchList = []\n'
                         'jreDownloadUrl = "http://127.0.0.1:9/jre.tar.gz"\n', self.dir)
        result = run(launcher, choice=["download"], timeout_ms=30000, console_input=True)
        self.assertIsNotNone(result.choice(), "the user must choose")
        lines = result.stderr_lines()
        self.assertEqual(lines[0], "Waiting for a choice in the dialog ...")
        self.assertIn(DOWNLOAD_FAILED, "\n".join(lines))
        self.assertTrue(any(line.startswith("Downloading a Java runtime") for line in lines), lines)
        self.assertEqual(result.exit_code, 1)

    def test_no_java_in_a_script_shows_no_dialog_and_fails_at_once(self):
        # Standard input from NUL, a pipe or a file: nobody could click.
        (self.dir / "tool.jar").write_bytes(b"t")
        for extra, download in (("", None), ('jreDownloadUrl = "http://example.invalid/jre.tar.gz"\n',
                                             "http://example.invalid/jre.tar.gz")):
            with self.subTest(download=download):
                launcher = build('console = true\nmainClass = "a.Main"\npayload = ["tool.jar"]\n'
                                 'searchList = "Ajre;Y;EAPP_JAVA;S"\n' + extra, self.dir)
                result = run(launcher, stdin="", timeout_ms=15000, env={"PATH": "C:\\windows\\system32"})
                self.assertEqual((result.exit_code, result.timed_out, result.windows), (1, False, []))
                lines = result.stderr_lines()
                self.assertTrue(lines[0].startswith("No suitable Java could be found on this computer:"), lines)
                self.assertIn("Searched: jre, the registry, %APP_JAVA%, PATH", lines)
                if download:
                    self.assertIn("Download: " + download, lines)
                else:
                    self.assertFalse(any(line.startswith("Download:") for line in lines), lines)
        # From cmd, with standard input from NUL, as a batch file runs it.
        started = time.monotonic()
        code, out, _ = _run_wine([str(WINE_RUN), "cmd", "/c", winpath(launcher) + " < NUL & exit %ERRORLEVEL%"], 120)
        self.assertEqual(code, 1, out)
        self.assertLess(time.monotonic() - started, 60)

    def test_a_slow_download_moves_its_statistics_line(self):
        # 16 KB/s: each read takes what has arrived, and the line changes
        # twice a second, not once a whole read piece has come.
        (self.dir / "tool.jar").write_bytes(b"t")
        with LoopbackServer() as server:
            launcher = build('console = true\nmainClass = "a.Main"\npayload = ["tool.jar"]\nsearchList = []\n'
                             'jreDownloadUrl = "%s"\n' % server.url("/trickle"), self.dir)
            result = run(launcher, choice=["download"], timeout_ms=30000, console_input=True)
        self.assertEqual(result.exit_code, RAN)
        shown = [piece.strip() for piece in re.split(r"[\r\n]", result.stderr.decode("utf-8"))
                 if " MB of " in piece]
        during = [line for line in dict.fromkeys(shown) if "(100.0%)" not in line]
        self.assertGreaterEqual(len(during), 4, shown)

    @unittest.skipIf(X64, "one slow run is enough: the watcher is the same in both flavours")
    def test_a_program_without_a_window_may_run_past_the_watchers_minute(self):
        launcher, env = self.launcher(["sleep 65000", "exit 3"])
        result = run(launcher, env=env, timeout_ms=120000)
        self.assertEqual((result.exit_code, result.timed_out), (3, False))
        self.assertEqual(result.windows, [])
        self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    unittest.main()
