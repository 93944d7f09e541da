"""The program starts as `java -jar` would start it: the main class from the
main jar's manifest, the manifest's launch attributes as VM options and its
agent before main (release 9 on), JDK_JAVA_OPTIONS (release 9 on), and a
heap sized to the machine's memory. Seen through the stand-in VM, which
emulates the runtime's launcher helper and instrumentation."""
import re
import unittest
import zipfile

from quarn_harness import X64, LauncherTestCase, build, pack, run, standin_behaviour, standin_calls, \
    standin_options, standin_vm, winpath

JAVA_17 = b'openjdk version "17.0.9" 2023-10-17\r\n'
JAVA_11 = b'openjdk version "11.0.21" 2023-10-17\r\n'
JAVA_8 = b'java version "1.8.0_392"\r\n'

LAUNCH_ATTRIBUTES = ("Add-Opens: java.base/java.lang java.desktop/sun.awt\r\n"
                     "Add-Exports: java.base/sun.nio.ch\r\n"
                     "Enable-Native-Access: ALL-UNNAMED\r\n"
                     "Launcher-Agent-Class: demo.Agent\r\n")


def write_jar(path, manifest):
    """A jar whose manifest has the given attributes (deflated, as jar
    writes it), with one class file's worth of bytes beside it."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as jar:
        jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n" + manifest + "\r\n")
        jar.writestr("demo/App.class", b"\xca\xfe\xba\xbe" + bytes(64))
    return path


class LikeJavaTestCase(LauncherTestCase):
    def runtime(self, version_output, name="jre"):
        home = standin_vm(self.dir / name, version_output)
        standin_behaviour(home, "exit 0")
        return home

    def launcher(self, home, config="", manifest="Main-Class: demo.App\r\n", name="app.exe"):
        write_jar(self.dir / "app.jar", manifest)
        text = 'executableType = 2\nsearchList = "EMY_JAVA"\npayload = ["app.jar"]\n' + config
        return build(text, self.dir, name)

    def launch(self, launcher, home, env=None, **kwargs):
        trace = self.dir / "trace.txt"
        trace.unlink(missing_ok=True)
        (home / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)
        result = run(launcher, env=dict({"MY_JAVA": winpath(home), "QUARN_TRACE": winpath(trace)}, **(env or {})),
                     **kwargs)
        result.trace = trace.read_text("utf-8", errors="replace") if trace.exists() else ""
        return result


class MainClassFromTheManifest(LikeJavaTestCase):
    def test_a_jar_without_main_class_in_the_configuration_starts_from_its_manifest(self):
        home = self.runtime(JAVA_17)
        write_jar(self.dir / "app.jar", "Main-Class: demo.App\r\n")
        built = pack('executableType = 2\nsearchList = "EMY_JAVA"\npayload = ["app.jar"]\n', self.dir, "app.exe")
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertIn("main class demo.App from the manifest of app.jar", built.stdout.splitlines())
        result = self.launch(self.dir / "app.exe", home)
        self.assertEqual(result.exit_code, 0, result.stderr)
        calls = standin_calls(home)
        self.assertLess(calls.index("checkAndLoadMain 1 demo.App"), calls.index("CallStaticVoidMethod demo/App 0"))


class ManifestAttributes(LikeJavaTestCase):
    def test_each_attribute_becomes_its_option_where_the_runtime_knows_it(self):
        opens = ["--add-opens=java.base/java.lang=ALL-UNNAMED", "--add-opens=java.desktop/sun.awt=ALL-UNNAMED"]
        exports = ["--add-exports=java.base/sun.nio.ch=ALL-UNNAMED"]
        native = ["--enable-native-access=ALL-UNNAMED"]
        cases = [
            (JAVA_17, opens + exports + native, True),
            # --enable-native-access came with release 17.
            (JAVA_11, opens + exports, True),
            (JAVA_8, [], False),
        ]
        for index, (version, options, agent) in enumerate(cases):
            with self.subTest(version=version):
                home = self.runtime(version, "jre%d" % index)
                launcher = self.launcher(home, manifest="Main-Class: demo.App\r\n" + LAUNCH_ATTRIBUTES,
                                         name="attributes%d.exe" % index)
                result = self.launch(launcher, home)
                self.assertEqual(result.exit_code, 0, result.stderr)
                given = [o for o in standin_options(home) if o.startswith("--")]
                self.assertEqual(given, options)
                calls = standin_calls(home)
                agents = [c for c in calls if c.startswith("loadAgent ")]
                if agent:
                    # The agent starts first, with the main jar as java -jar
                    # gives it: the jar on the class path.
                    self.assertEqual(len(agents), 1, calls)
                    self.assertTrue(agents[0].endswith("\\app.jar"), agents[0])
                    class_path = [o for o in standin_options(home) if o.startswith("-Djava.class.path=")][0]
                    self.assertIn(agents[0][len("loadAgent "):] + ";", class_path)
                    self.assertLess(calls.index(agents[0]), calls.index("checkAndLoadMain 1 demo.App"))
                else:
                    self.assertEqual(agents, [])
                    self.assertIn("left out: the VM is older than 9", result.trace)

    def test_a_runtime_without_instrumentation_starts_no_agent_as_java(self):
        home = self.runtime(JAVA_17)
        standin_behaviour(home, "exit 0", "no-instrument")
        launcher = self.launcher(home, manifest="Main-Class: demo.App\r\nLauncher-Agent-Class: demo.Agent\r\n")
        result = self.launch(launcher, home)
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertFalse(any(c.startswith("loadAgent") for c in standin_calls(home)))
        self.assertIn("the runtime has no java.instrument: the agent demo.Agent is not started", result.trace)


class JdkJavaOptions(LikeJavaTestCase):
    VALUE = '-Xss2m -Dfrom=env "-Dspaced=a b" --add-modules java.sql -jar other.jar com.other.Main'

    def test_the_variable_reaches_the_vm_from_release_9_and_the_configuration_still_wins(self):
        for index, (version, applies) in enumerate(((JAVA_17, True), (JAVA_8, False))):
            with self.subTest(version=version):
                home = self.runtime(version, "jre%d" % index)
                launcher = self.launcher(home, config='mainClass = "demo.App"\nvmParameters = "-Dfrom=config"\n',
                                         name="env%d.exe" % index)
                result = self.launch(launcher, home, env={"JDK_JAVA_OPTIONS": self.VALUE})
                self.assertEqual(result.exit_code, 0, result.stderr)
                options = standin_options(home)
                from_env = ["-Xss2m", "-Dfrom=env", "-Dspaced=a b", "--add-modules=java.sql"]
                if applies:
                    self.assertEqual([o for o in options if o in from_env], from_env)
                    # Before the configured options: the VM takes the last.
                    self.assertLess(options.index("-Dfrom=env"), options.index("-Dfrom=config"))
                    self.assertIn("NOTE: Picked up JDK_JAVA_OPTIONS: " + self.VALUE, result.stderr_lines())
                    for ignored in ("-jar other.jar", "com.other.Main"):
                        self.assertIn("JDK_JAVA_OPTIONS: left out (not a VM option): " + ignored, result.trace)
                else:
                    self.assertEqual([o for o in options if o in from_env], [])
                    self.assertNotIn("NOTE: Picked up", result.stderr.decode("utf-8"))
                    self.assertIn("JDK_JAVA_OPTIONS left out: the VM is older than 9", result.trace)
                # The program is still the configured one.
                self.assertIn("checkAndLoadMain 1 demo.App", standin_calls(home))


class HeapSizedToTheMachine(LikeJavaTestCase):
    def test_percentages_bounds_and_what_wins_over_them(self):
        home = self.runtime(JAVA_17)
        (self.dir / "app.exe.vmoptions").write_text("")
        cap = 1024 if not X64 else None
        cases = [
            # config, the user's options file, command line, expected by machine MB
            ("maxHeapPercent = 50\ninitialHeapPercent = 10\n", "", [],
             lambda mb: ["-Xmx%dm" % limit(mb * 50 // 100, cap), "-Xms%dm" % limit(mb * 10 // 100, cap)]),
            ("maxHeapPercent = 1\nmaxHeapMinimum = 700\n", "", [], lambda mb: ["-Xmx%dm" % max(mb // 100, 700)]),
            ("maxHeapPercent = 90\nmaxHeapMaximum = 300\n", "", [], lambda mb: ["-Xmx300m"]),
            # A 32-bit VM gets at most what it can reserve.
            ("maxHeapPercent = 100\n", "", [], lambda mb: ["-Xmx%dm" % limit(mb, cap)]),
            # An explicit maximum wins, wherever it is given.
            ('maxHeapPercent = 50\nvmParameters = "-Xmx200m"\n', "", [], lambda mb: ["-Xmx200m"]),
            ("maxHeapPercent = 50\n", "-Xmx300m\r\n", [], lambda mb: ["-Xmx300m"]),
            ("maxHeapPercent = 50\npassJOptions = true\n", "", ["-J-Xmx400m"], lambda mb: ["-Xmx400m"]),
            ('initialHeapPercent = 90\nvmParameters = "-Xmx128m"\n', "", [], lambda mb: ["-Xms128m", "-Xmx128m"]),
        ]
        for index, (config, options_file, args, expected) in enumerate(cases):
            with self.subTest(config=config, options_file=options_file, args=args):
                launcher = self.launcher(home, config='mainClass = "demo.App"\n' + config, name="app.exe")
                (self.dir / "app.exe.vmoptions").write_text(options_file)
                result = self.launch(launcher, home, args=args)
                self.assertEqual(result.exit_code, 0, result.stderr)
                machine = re.search(r"heap: machine memory (\d+) MB", result.trace)
                self.assertIsNotNone(machine, result.trace)
                heap = [o for o in standin_options(home) if o.startswith(("-Xmx", "-Xms"))]
                self.assertEqual(heap, expected(int(machine.group(1))))


def limit(megabytes, cap):
    return min(megabytes, cap) if cap else megabytes


if __name__ == "__main__":
    unittest.main()
