"""A start that fails after the search explains itself: the VM's own words
and the JNI result when it does not start, the exception that ended main,
a crash report, and the account of the failed start left in the per-user
log folder. The stand-in VM says what the host's real Java says for the
same cases."""
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

from quarn_harness import LauncherTestCase, build, run, standin_behaviour, standin_calls, standin_vm, winpath

NOT_STARTED = "The JVM could not be started."
HOST_JAVA = os.environ.get("QUARN_HOST_JAVA") or "java"

# A program whose main fails as programs do: an exception with a message
# and a cause.
FAILING_PROGRAM = """
package demo;
public class Fails {
    static void load(String name) throws java.io.IOException {
        throw new java.io.IOException("cannot read " + name);
    }
    public static void main(String[] args) {
        try {
            load("settings.xml");
        } catch (java.io.IOException e) {
            throw new IllegalStateException("start-up failed", e);
        }
    }
}
"""


def host_java_output(*arguments):
    """What the host's Java prints (the VM writes its errors to standard
    output, its launcher to standard error), without the lines of its
    launcher ("Error: ..."), which the VM does not print."""
    result = subprocess.run([HOST_JAVA, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return "".join(line for line in result.stdout.splitlines(True) if not line.startswith("Error: "))


def host_uncaught_exception():
    """What java prints for FAILING_PROGRAM's exception."""
    with tempfile.TemporaryDirectory() as work:
        source = Path(work) / "demo" / "Fails.java"
        source.parent.mkdir()
        source.write_text(FAILING_PROGRAM)
        subprocess.run(["javac", "-d", work, str(source)], check=True)
        result = subprocess.run([HOST_JAVA, "-cp", work, "demo.Fails"], capture_output=True)
        assert result.returncode == 1, result
        return result.stderr.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


class FailureTestCase(LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.vm = standin_vm(self.dir / "jre", b'java version "17.0.9"\r\n')
        self.env = {"MY_JAVA": winpath(self.vm)}

    def launcher(self, config="", name="app.exe"):
        return build('executableType = 2\nsearchList = "EMY_JAVA"\nmainClass = "demo.Fails"\n' + config,
                     self.dir, name)

    def vm_says(self, text):
        (self.vm / "bin" / "client" / "standin-vm-output.txt").write_text(text)

    def log_folder(self, name="app"):
        return self.dir / "LocalAppData" / "veltrano-labs" / "quarn" / "logs" / name

    def logged(self, name="app"):
        folder = self.log_folder(name)
        return sorted(p.name for p in folder.iterdir()) if folder.exists() else []

    def last_failure(self, name="app"):
        return (self.log_folder(name) / "last-failure.txt").read_text("utf-8")


class VmDoesNotStart(FailureTestCase):
    def test_each_reason_is_named_with_what_the_vm_printed(self):
        heap = host_java_output("-Xmx99999999g", "-version")
        unknown = host_java_output("-XX:+NoSuchOptionForQuarn", "-version")
        self.assertIn("Could not reserve enough space", heap)
        self.assertIn("Unrecognized VM option 'NoSuchOptionForQuarn'", unknown)
        cases = [
            # behaviour, what the VM printed, VM parameters, exit code, the detail's lines
            (["vm-says", "exit-during-create 1"], heap, "-Xmx99999999g", 1,
             ["The VM ended during its start: exit code 1"] + heap.splitlines()),
            (["vm-says", "create-result -6"], unknown, "-XX:+NoSuchOptionForQuarn", 1,
             ["JNI_CreateJavaVM: JNI_EINVAL (-6): invalid arguments"] + unknown.splitlines()),
            (["create-result -4"], "", "-Xms64m -Xmx3g", 1,
             ["JNI_CreateJavaVM: JNI_ENOMEM (-4): not enough memory for -Xmx3g"]),
            (["create-result -3"], "", "", 1, ["JNI_CreateJavaVM: JNI_EVERSION (-3): JNI version error"]),
            (["fail-create"], "", "", 1, ["JNI_CreateJavaVM: JNI_ERR (-1): unknown error"]),
        ]
        for index, (behaviour, said, parameters, code, detail) in enumerate(cases):
            with self.subTest(behaviour=behaviour):
                name = "start%d" % index
                launcher = self.launcher('vmParameters = "%s"\n' % parameters, name + ".exe")
                standin_behaviour(self.vm, *behaviour)
                self.vm_says(said)
                result = run(launcher, env=self.env)
                self.assertEqual(result.exit_code, code)
                self.assertEqual(result.stderr_lines(), [NOT_STARTED, ""] + detail + [""])
                self.assertIn("hook vfprintf", standin_calls(self.vm))
                # The account of the failed start, for support.
                account = self.last_failure(name)
                self.assertIn("the VM could not be created: " + detail[0], account)
                self.assertIn("end: exit code %d" % code, account)

    def test_the_vm_output_of_a_start_that_succeeds_goes_to_standard_error(self):
        standin_behaviour(self.vm, "vm-says", "exit 0")
        self.vm_says("OpenJDK 64-Bit Server VM warning: Options -Xverify:none are deprecated\n")
        result = run(self.launcher(), env=self.env)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.stderr_lines(),
                         ["OpenJDK 64-Bit Server VM warning: Options -Xverify:none are deprecated", ""])
        # A start that succeeds writes nothing for support.
        self.assertEqual(self.logged(), [])


class MainThrows(FailureTestCase):
    @classmethod
    def setUpClass(cls):
        cls.printed = host_uncaught_exception()

    def test_the_handler_runs_then_the_user_sees_the_exception(self):
        (self.vm / "bin" / "client" / "standin-exception.txt").write_bytes(self.printed)
        standin_behaviour(self.vm, "throw")
        for console in (True, False):
            with self.subTest(console=console):
                (self.vm / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)
                name = "console" if console else "window"
                launcher = self.launcher("console = %s\n" % ("true" if console else "false"), name + ".exe")
                result = run(launcher, env=self.env)
                self.assertEqual(result.exit_code, 1)
                calls = standin_calls(self.vm)
                # The thread's handler sees the exception before the user
                # does, and the VM is destroyed as java.exe destroys it.
                self.assertIn("CallVoidMethod uncaughtException", calls)
                self.assertNotIn("ExceptionDescribe", calls)
                self.assertIn("DestroyJavaVM returns", calls)
                text = self.printed.decode()
                lines = [line for line in text.splitlines() if line]
                first = lines[0][len('Exception in thread "main" '):]
                if console:
                    # Standard error holds what java.exe prints, then the
                    # launcher's message.
                    self.assertTrue(result.stderr.startswith(self.printed), result.stderr)
                    message = result.stderr[len(self.printed):].decode()
                else:
                    message = result.stderr.decode()
                    self.assertTrue(message.startswith(self.printed.decode()))
                    message = message[len(self.printed):]
                self.assertIn(first, message)
                self.assertIn("\tat demo.Fails.main(Fails.java", message)
                self.assertIn("stopped because of an error it did not handle", message)
                # The whole account, causes too, is kept for support.
                account = self.last_failure(name)
                self.assertIn("Caused by: java.io.IOException: cannot read settings.xml", account)
                self.assertIn("\tat demo.Fails.load(Fails.java", account)


class VmCrashes(FailureTestCase):
    def test_the_crash_report_lands_in_the_log_folder_and_is_named(self):
        standin_behaviour(self.vm, "abort")
        launcher = self.launcher()
        for run_number in range(7):
            result = run(launcher, env=self.env)
            self.assertEqual(result.exit_code, 1)
        reports = [name for name in self.logged() if name.startswith("hs_err_pid")]
        # The folder keeps the newest few.
        self.assertEqual(len(reports), 5, self.logged())
        options = [c for c in standin_calls(self.vm) if c.startswith("option -XX:ErrorFile=")]
        self.assertTrue(options[-1].endswith("\\logs\\app\\hs_err_pid%p.log"), options[-1])
        message = "\n".join(result.stderr_lines())
        self.assertIn("The Java VM crashed and wrote a report:", message)
        self.assertTrue(re.search(r"\\logs\\app\\hs_err_pid\d+\.log", message), message)
        self.assertIn("the VM aborted", self.last_failure())

    def test_an_error_file_of_the_configuration_stays(self):
        standin_behaviour(self.vm, "exit 0")
        run(self.launcher('vmParameters = "-XX:ErrorFile=C:\\\\crash\\\\vm.log"\n'), env=self.env)
        options = [c for c in standin_calls(self.vm) if c.startswith("option -XX:ErrorFile=")]
        self.assertEqual(options, ["option -XX:ErrorFile=C:\\crash\\vm.log"])


if __name__ == "__main__":
    unittest.main()
