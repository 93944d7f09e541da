"""A launcher as a new user makes it, on an ordinary machine: the starter
configuration followed to the letter runs with the 64-bit Java such a
machine has; a Java the user picks that cannot run the application is
refused with its reason; and QUARN_TRACE gives support an account of a run."""
import subprocess
import unittest

from quarn_harness import (DIST, NOT_A_PROGRAM, PACK_COMMAND, X64, LauncherTestCase, build, refused, reg_delete, run,
                           standin_behaviour, standin_calls, standin_options, standin_vm, winpath)

LOCATED_KEY = "SOFTWARE\\veltrano-labs\\quarn\\locatedjvms\\"
# The stand-in java.exe of the other flavour: a Java for another processor.
OTHER_STANDIN = DIST / ("test-tools" if X64 else "test-tools-x64") / "standin"


class StarterConfiguration(LauncherTestCase):
    @unittest.skipUnless(X64, "the starter makes a 64-bit launcher, which needs the 64-bit prefix")
    def test_init_then_the_hint_then_build_runs_with_only_a_64_bit_java_17(self):
        def pack(*args):
            result = subprocess.run([*PACK_COMMAND, *args], cwd=self.dir, capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout

        pack("init")
        config = self.dir / "quarn.toml"
        text = config.read_text()
        hint = '    # "build/myapp.jar",\n'
        self.assertIn(hint, text)
        config.write_text(text.replace(hint, hint.replace("# ", "")))
        (self.dir / "build").mkdir()
        (self.dir / "build" / "myapp.jar").write_bytes(b"PK\x05\x06" + bytes(18))
        self.assertRegex(pack("build", "quarn.toml"), r"^wrote .*myapp\.exe: x64 launcher, \d+ bytes, 1 payload file\n$")

        # The machine's only Java: a 64-bit Java 17 that JAVA_HOME names.
        java = standin_vm(self.dir / "Program Files" / "Java" / "jdk-17",
                          b'openjdk version "17.0.9" 2023-10-17\r\nOpenJDK Runtime Environment\r\n', library="server")
        standin_behaviour(java, "exit 0", library="server")
        # A user's own options win over the configured ones.
        (self.dir / "myapp.exe.vmoptions").write_bytes(b"-Xmx2g\r\n")
        result = run(self.dir / "myapp.exe", env={"JAVA_HOME": winpath(java)})
        self.assertEqual((result.exit_code, result.boxes()), (0, []), result.stderr)
        calls = standin_calls(java, library="server")
        self.assertIn("CallStaticVoidMethod com/example/Main 0", calls)
        options = standin_options(java, library="server")
        self.assertRegex(options[0], r'^-Djava\.class\.path=";.*\\myapp\.jar;"$')
        self.assertEqual(options[1:], ["-Xmx512m", "-Xmx2g"])


class Refusals(LauncherTestCase):
    def setUp(self):
        super().setUp()
        for root in ("", "HKLM\\"):
            reg_delete(root + LOCATED_KEY)

    def tearDown(self):
        for root in ("", "HKLM\\"):
            reg_delete(root + LOCATED_KEY)
        super().tearDown()

    def test_a_located_java_that_cannot_run_the_application_says_why(self):
        old = standin_vm(self.dir / "old", b'java version "1.8.0_392"\r\n')
        console_only = standin_vm(self.dir / "console only", b'openjdk version "17.0.9"\r\n')
        not_java = self.dir / "not java" / "java.exe"
        not_java.parent.mkdir()
        not_java.write_bytes(b"MZ but nothing else")
        other = standin_vm(self.dir / "other processor", b'openjdk version "17.0.9"\r\n')
        (other / "bin" / "java.exe").write_bytes((OTHER_STANDIN / "java.exe").read_bytes())
        other_bits = "32-bit" if X64 else "64-bit"
        own_bits = "64-bit" if X64 else "32-bit"
        cases = [
            (old, 5, "Its version is 1.8.0_392, and this application needs Java 11 or newer."),
            (console_only, 1, "It has no javaw.exe beside its java.exe."),
            (not_java.parent.parent, 5, NOT_A_PROGRAM),
            (other, 5, "It is built for another processor; this launcher runs %s Java only." % own_bits),
        ]
        for home, executable_type, reason in cases:
            with self.subTest(reason=reason):
                java = home / "bin" / "java.exe" if home != not_java.parent.parent else not_java
                launcher = build('executableType = %d\nmainClass = "a.Main"\nminimumVersion = "11"\n'
                                 'searchList = []\n' % executable_type, self.dir, "refuse.exe")
                result = run(launcher, choice=["locate", "cancel"], open_file=[winpath(java)])
                self.assertEqual([b.text() for b in result.boxes()], [refused(winpath(java).lower(), reason)])
                self.assertNotIn(other_bits if home == other else "No suitable Java", result.boxes()[0].text())
                self.assertIsNotNone(result.choice(), "the dialog stays for another choice")
                self.assertEqual(result.exit_code, 1)


class Trace(LauncherTestCase):
    def test_a_trace_tells_the_story_of_a_run(self):
        old = standin_vm(self.dir / "old", b'java version "1.8.0_392"\r\n')
        new = standin_vm(self.dir / "new", b'openjdk version "17.0.9"\r\n')
        standin_behaviour(new, "exit 0")
        launcher = build('executableType = 2\nmainClass = "a.Main"\nminimumVersion = "11"\n'
                         'searchList = "EOLD_JAVA;ENEW_JAVA"\nvmParameters = "-Xmx64m"\n', self.dir)
        trace = self.dir / "trace.log"
        env = {"OLD_JAVA": winpath(old), "NEW_JAVA": winpath(new)}
        result = run(launcher, args=["one"], env=dict(env, QUARN_TRACE=winpath(trace)))
        self.assertEqual(result.exit_code, 0, result.stderr)
        lines = [line.split("] ", 1)[1] for line in trace.read_text(encoding="cp1252").splitlines()]
        old_java = winpath(old / "bin" / "java.exe").lower()
        new_java = winpath(new / "bin" / "java.exe").lower()
        expected_in_order = [
            "start: ",
            "search entry EOLD_JAVA",
            "  candidate %s (version 1.8.0_392): refused: version out of range" % old_java,
            "search entry ENEW_JAVA",
            "  candidate %s (version 17.0.9): accepted" % new_java,
            "chosen VM: " + new_java,
            '  VM option: -Djava.class.path=";"',
            "  VM option: -Xmx64m",
            "creating the VM; program arguments: one",
            "calling a.Main.main",
            "end: exit code 0",
        ]
        at = 0
        for wanted in expected_in_order:
            found = next((i for i in range(at, len(lines)) if lines[i].startswith(wanted)), None)
            self.assertIsNotNone(found, "%r not found after line %d in:\n%s" % (wanted, at, "\n".join(lines)))
            at = found + 1

        # Without the variable nothing is written.
        size = trace.stat().st_size
        self.assertEqual(run(launcher, env=env).exit_code, 0)
        self.assertEqual(trace.stat().st_size, size)


if __name__ == "__main__":
    unittest.main()
