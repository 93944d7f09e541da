"""Running the application: the VM options, class path and arguments a
launcher hands to the VM, the JNI calls it makes, and each way the launch
can fail, seen through the stand-in jvm.dll's record."""
import shutil
import subprocess
import unittest

from quarn_harness import (ROOT, LauncherTestCase, build, payload_dirs, run, standin_behaviour, standin_calls,
                           standin_options, standin_vm, winpath)

NOT_STARTED = "The JVM could not be started."


class LaunchTestCase(LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.vm = standin_vm(self.dir / "jre", b'java version "1.8.0_392"\r\n')
        standin_behaviour(self.vm, "exit 0")
        self.env = {"MY_JAVA": winpath(self.vm)}

    def launcher(self, config="", files=None, name="launcher.exe"):
        for file_name, data in (files or {}).items():
            (self.dir / file_name).write_bytes(data)
        payload = ", ".join('"%s"' % f for f in (files or {}))
        text = ('executableType = 2\nsearchList = "EMY_JAVA"\nmainClass = "a.b.Main"\n'
                + ("payload = [%s]\n" % payload if payload else "") + config)
        return build(text, self.dir, name)

    def launch(self, launcher, args=(), command_line=None, **kwargs):
        tail = None
        if command_line is not None:
            tail = '"%s" %s' % (winpath(launcher), command_line)
        return run(launcher, args=args, command_line=tail, env=self.env, **kwargs)

    def calls(self):
        return standin_calls(self.vm)

    def options(self):
        return standin_options(self.vm)

    def main_args(self):
        calls = self.calls()
        return [c.split(" ", 3)[3] if c.count(" ") >= 3 else "" for c in calls if c.startswith("main arg ")]

    def reset(self):
        (self.vm / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)


class Options(LaunchTestCase):
    def test_minimal_launch(self):
        result = self.launch(self.launcher(), args=["x", "y"])
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.options(), ['-Djava.class.path=";"'])
        # The class path and the crash report's place, then the hooks.
        self.assertIn("JNI_CreateJavaVM version=0x00010002 nOptions=5 ignoreUnrecognized=1", self.calls())
        for hook in ("exit", "vfprintf", "abort"):
            self.assertIn("hook " + hook, self.calls())
        self.assertEqual(self.main_args(), ["x", "y"])

    def test_started_by_a_relative_name_from_its_own_directory(self):
        # As cmd.exe starts a typed name: the launcher's own directory must
        # not depend on the working directory, which becomes the payload
        # directory before the class path is built.
        (self.dir / "lib").mkdir()
        (self.dir / "lib" / "x.jar").write_bytes(b"x")
        launcher = self.launcher('classPath = "A1lib\\\\x.jar"\nvmParameters = "-Dhome=%QUARN_EXEDIR%"\n',
                                 {"app.jar": b"a"})
        result = run(launcher, command_line="launcher.exe", cwd=self.dir, env=self.env)
        self.assertEqual(result.exit_code, 0, result.stderr)
        directory = winpath(self.dir).lower() + "\\"
        class_path, home = self.options()
        self.assertTrue(class_path.endswith(";" + directory + 'lib\\x.jar;"'), class_path)
        self.assertEqual(home, "-Dhome=" + directory)

    def test_options_file_lines_come_before_the_class_path(self):
        launcher = self.launcher()
        long_line = "-D" + "x" * 9000
        (self.dir / "launcher.exe.vmoptions").write_bytes(
            b"-Xmx256m\r\n\r\n-Dx=a b\r\n" + long_line.encode() + b"\r\n")
        self.launch(launcher)
        self.assertEqual(self.options(),
                         ["-Xmx256m", "", "-Dx=a b", long_line[:8191], long_line[8191:], '-Djava.class.path=";"'])

    def test_options_file_may_override_the_configured_parameters(self):
        # The VM takes the last of two options that set the same thing: with
        # userOptionsOverride the user's file comes last.
        (self.dir / "launcher.exe.vmoptions").write_bytes(b"-Xmx2g\r\n-Dx=%QUARN_EXEDIR%\r\n")
        for override, expected in ((False, ["-Xmx2g", "-Dx=%QUARN_EXEDIR%", '-Djava.class.path=";"', "-Xmx512m"]),
                                   (True, ['-Djava.class.path=";"', "-Xmx512m", "-Xmx2g", "-Dx=%QUARN_EXEDIR%"])):
            with self.subTest(override=override):
                self.reset()
                self.launch(self.launcher('vmParameters = "-Xmx512m"\nuserOptionsOverride = %s\n'
                                          % str(override).lower()))
                self.assertEqual(self.options(), expected)

    def test_class_path_order(self):
        files = {"b.jar": b"b", "a.zip": b"a", "c.jar": b"c"}
        for kind, runtime in (("e", False), ("i", True)):
            with self.subTest(productKind=kind):
                self.reset()
                launcher = self.launcher('productKind = "%s"\nclassPath = "A0lib\\\\x.jar"\n' % kind, files,
                                         name="cp-%s.exe" % kind)
                self.launch(launcher)
                option = self.options()[0]
                self.assertTrue(option.startswith('-Djava.class.path=";') and option.endswith(';"'), option)
                elements = option[len('-Djava.class.path=";'):-2].split(";")
                names = [e.rsplit("\\", 1)[-1] for e in elements]
                self.assertEqual(names[:3], ["b.jar", "c.jar", "a.zip"])
                directory = winpath(self.dir).lower() + "\\"
                if runtime:
                    self.assertEqual(elements[3], directory + ".ostraline\\oslruntime.jar")
                self.assertEqual(elements[-1], directory + "lib\\x.jar")

    def test_payload_jars_come_in_the_order_the_payload_lists_them(self):
        # A patched jar put first must win over the one it patches, however
        # the folder lists them.
        names = ["zz-patch.jar", "app.jar", "mm-lib.jar", "aa-util.jar", "qq.jar", "bb.jar"]
        for order in (names, list(reversed(names))):
            with self.subTest(first=order[0]):
                self.reset()
                self.launch(self.launcher("", {name: b"j" for name in order}, name="order.exe"))
                option = self.options()[0]
                elements = option[len('-Djava.class.path=";'):-2].split(";")
                self.assertEqual([e.rsplit("\\", 1)[-1] for e in elements], order)

    def test_configured_items(self):
        (self.dir / "ext").mkdir()
        (self.dir / "libs").mkdir()
        (self.dir / "libs" / "one.jar").write_bytes(b"1")
        directory = winpath(self.dir).lower() + "\\"
        cases = [
            ("S1ext", {}, []),
            ("S0libs;D1libs", {}, [directory + "libs\\one.jar", directory + "libs"]),
            ("E0NOT_SET", {}, []),
            ("E1MYCP", {"MYCP": '"c:\\a.jar;c:\\b.jar"'}, ["c:\\a.jar", "c:\\b.jar"]),
            ("E1MYCP", {"MYCP": "c:\\c.jar;"}, ["c:\\c.jar"]),
        ]
        for index, (items, env, expected) in enumerate(cases):
            with self.subTest(classPath=items):
                self.reset()
                launcher = self.launcher('classPath = "%s"\n' % items.replace("\\", "\\\\"), name="items%d.exe" % index)
                run(launcher, env=dict(self.env, **env))
                self.assertEqual(self.options(), ['-Djava.class.path=";%s"' % "".join(e + ";" for e in expected)])

    def test_launcher_variables_in_vm_parameters(self):
        launcher = self.launcher(
            'vmParameters = "-Dhome=%QUARN_EXEDIR%lib \\"-Dtemp=%OSTRALINE_TEMPDIR%\\" '
            '-Dsep=a%QUARN_PATHLIST_SEPARATOR%b -Dnot=%quarn_exedir%"\n', {"app.jar": b"x"})
        self.launch(launcher)
        options = self.options()
        self.assertEqual(options[1], "-Dhome=" + winpath(self.dir).lower() + "\\lib")
        self.assertRegex(options[2], r"^-Dtemp=C:\\users\\[^\\]+\\Temp\\qrn[0-9a-fA-F]+\.tmp_dir\d+$")
        self.assertEqual(options[3:], ["-Dsep=a;b", "-Dnot=%quarn_exedir%"])

    def test_j_options(self):
        launcher_rules = 'commandLine = "launcher"\n'
        cases = [
            ("1", "", '-J-Xmx512m -J"-Dx=a b" app arg', ["-Xmx512m", "-Dx=a b"], ["app", "arg"]),
            ("1", "", "-J-Xms8m -J -Xmx8m x", ["-Xms8m", ""], ["-Xmx8m", "x"]),
            ("1", "", "-J-Xms8m  -J-Xmx8m", ["-Xms8m", "-Xmx8m"], []),
            ("1", "", "a -J-Xmx8m", [], ["a", "-J-Xmx8m"]),
            ("0", "", "-J-Xmx512m app", [], ["-J-Xmx512m", "app"]),
            ("1", launcher_rules, '-J-Xmx512m -J"-Dx=a b" app arg', ["-Xmx512m", "-Dx=a b"], ["app", "arg"]),
            ("1", launcher_rules, "-J-Xms8m -J -Xmx8m x", ["-Xms8m"], ["-Xmx8m", "x"]),
            ("1", launcher_rules, "-J-Xms8m  -J-Xmx8m", ["-Xms8m"], ["-J-Xmx8m"]),
            ("1", launcher_rules, "-J-Xms8m -J", ["-Xms8m", ""], []),
            ("0", launcher_rules, "-J-Xmx512m app", [], ["-J-Xmx512m", "app"]),
        ]
        for index, (flag, rules, tail, vm_options, arguments) in enumerate(cases):
            with self.subTest(command_line=tail, passJOptions=flag, rules=rules or "windows"):
                self.reset()
                launcher = self.launcher("passJOptions = %s\n%s" % (flag, rules), name="j%d.exe" % index)
                self.launch(launcher, command_line=tail)
                self.assertEqual(self.options()[1:], vm_options)
                self.assertEqual(self.main_args(), arguments)


class Arguments(LaunchTestCase):
    def test_split_as_every_windows_program_splits(self):
        # What cmd, PowerShell, Explorer and ProcessBuilder give a program.
        cases = [
            ("O'Brien", ["O'Brien"]),
            ('5" screen', ["5 screen"]),
            ('"say \\"hi\\""', ['say "hi"']),
            ('"C:\\Program Files\\\\" next', ["C:\\Program Files\\", "next"]),
            ("a\tb  c", ["a", "b", "c"]),
            ('"" x', ["", "x"]),
            ('"\u041f\u0451\u0442\u0440 \u5c71\u7530"', ["\u041f\u0451\u0442\u0440 \u5c71\u7530"]),
            ("", []),
        ]
        launcher = self.launcher()
        for tail, expected in cases:
            with self.subTest(command_line=tail):
                self.reset()
                result = self.launch(launcher, command_line=tail)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(self.main_args(), expected)
                self.assertIn("CallStaticVoidMethod a/b/Main %d" % len(expected), self.calls())

    def test_the_launchers_own_rules_where_the_configuration_keeps_them(self):
        # A block without the entry (older generators) splits as before:
        # single blanks, apostrophes quote too, no escapes.
        cases = [
            ("'a b' \"c d\"", ["a b", "c d"]),
            ('"a b"c', ["a b", "c"]),
            ("a\tb  c", ["a\tb", "c"]),
            ("", []),
        ]
        launcher = self.launcher('commandLine = "launcher"\n')
        for tail, expected in cases:
            with self.subTest(command_line=tail):
                self.reset()
                result = self.launch(launcher, command_line=tail)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(self.main_args(), expected)
        for tail in ('"a b', "O'Brien", "x 'y"):
            with self.subTest(command_line=tail):
                self.reset()
                result = self.launch(launcher, command_line=tail)
                self.assertEqual(result.exit_code, 1)
                self.assertEqual(result.stderr_lines()[0], "Wrong Parameter Usage")
                self.assertNotIn("CallStaticVoidMethod", " ".join(self.calls()))

    def test_configured_arguments_come_first(self):
        launcher = self.launcher('mainArguments = "-x \\"y z\\""\n')
        self.launch(launcher, command_line="p q")
        self.assertEqual(self.main_args(), ["-x", "y z", "p", "q"])

    def test_bytes_become_characters_of_the_ansi_code_page(self):
        launcher = self.launcher()
        self.launch(launcher, args=["\u00e9t\u00e9", "\u20ac5"])
        # The first string is the main class's name, for the launcher helper.
        strings = [c for c in self.calls() if c.startswith("NewString")]
        self.assertEqual(strings[1:], ["NewString 3 [00e9 0074 00e9] \u00e9t\u00e9", "NewString 2 [20ac 0035] \u20ac5"])

    def test_long_argument_reaches_main_whole(self):
        argument = "".join(chr(ord("a") + i % 26) for i in range(20000))
        result = self.launch(self.launcher(), args=[argument, "next"])
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.main_args(), [argument, "next"])

    def test_main_class_is_loaded_as_java_loads_it(self):
        # Through the runtime's launcher helper where it has one (by the
        # class's name, mode 1), else FindClass and main.
        cases = [
            ("a.b.Main", "", ["checkAndLoadMain 1 a.b.Main", "GetStaticMethodID a/b/Main main ([Ljava/lang/String;)V",
                              "CallStaticVoidMethod a/b/Main 0"]),
            ("Main", "", ["checkAndLoadMain 1 Main", "CallStaticVoidMethod Main 0"]),
            ("a.b.Main", "no-launcher-helper", ["FindClass a/b/Main",
                                                "GetStaticMethodID a/b/Main main ([Ljava/lang/String;)V",
                                                "CallStaticVoidMethod a/b/Main 0"]),
            # A JavaFX application without main: the helper's FX class runs it.
            ("a.b.App", "javafx-application", ["checkAndLoadMain 1 a.b.App",
                                               "CallStaticVoidMethod sun/launcher/LauncherHelper$FXHelper 0"]),
            # Release 21 on: the helper says which main it found.
            ("a.b.Main", "main-kind no-args", ["checkAndLoadMain 1 a.b.Main",
                                               "GetStaticMethodID a/b/Main main ()V",
                                               "CallStaticVoidMethod a/b/Main without arguments"]),
            ("a.b.Main", "main-kind instance", ["checkAndLoadMain 1 a.b.Main", "NewObject a/b/Main",
                                                "CallVoidMethod a/b/Main 0"]),
            ("a.b.Main", "main-kind instance-no-args", ["GetMethodID a/b/Main main ()V", "NewObject a/b/Main",
                                                        "CallVoidMethod a/b/Main without arguments"]),
        ]
        for index, (name, behaviour, expected) in enumerate(cases):
            with self.subTest(mainClass=name, behaviour=behaviour):
                self.reset()
                standin_behaviour(self.vm, behaviour)
                launcher = build('executableType = 2\nsearchList = "EMY_JAVA"\nmainClass = "%s"\n' % name,
                                 self.dir, "class%d.exe" % index)
                result = run(launcher, env=self.env)
                self.assertEqual(result.exit_code, 0, result.stderr)
                calls = self.calls()
                positions = [calls.index(call) if call in calls else -1 for call in expected]
                self.assertNotIn(-1, positions, calls)
                self.assertEqual(positions, sorted(positions), calls)


class Failures(LaunchTestCase):
    def test_each_failure_has_its_message_and_exit_code(self):
        # The launcher helper first says what is missing in java's words;
        # without it the launcher's message stands alone.
        missing_class = "Error: Could not find or load main class a.b.Main"
        missing_main = "Error: Main method not found in class a.b.Main, please define the main method as:"
        cases = [
            ("fail-create", NOT_STARTED, None, "FindClass"),
            ("no-class", "Main class not found.", missing_class, "CallStaticVoidMethod"),
            ("no-method", "Main method not found.", missing_main, "NewObjectArray"),
            ("no-class\nno-launcher-helper", "Main class not found.", None, "GetStaticMethodID"),
            ("no-method\nno-launcher-helper", "Main method not found.", None, "NewObjectArray"),
            ("fail-array", NOT_STARTED, None, "CallStaticVoidMethod"),
            ("fail-string", NOT_STARTED, None, "CallStaticVoidMethod"),
        ]
        launcher = self.launcher()
        for behaviour, message, java_says, never in cases:
            with self.subTest(behaviour=behaviour):
                self.reset()
                standin_behaviour(self.vm, behaviour)
                result = self.launch(launcher, args=["x"])
                self.assertEqual(result.exit_code, 1)
                lines = result.stderr_lines()
                if java_says:
                    self.assertEqual(lines[0], java_says)
                    self.assertIn(message, lines[1:])
                else:
                    self.assertEqual(lines[0], message)
                self.assertFalse(any(c.startswith(never) for c in self.calls()), self.calls())

    def test_required_class_path_items(self):
        cases = [
            ("A1lib\\\\x.jar", "File or directory lib\\x.jar not found or empty"),
            ("D1missing", "File or directory missing not found or empty"),
            ("S1nodir", "File or directory nodir not found or empty"),
            ("E1MYCP_UNDEFINED", "The environment variable MYCP_UNDEFINED has to be defined"),
        ]
        for index, (items, message) in enumerate(cases):
            with self.subTest(classPath=items):
                self.reset()
                result = self.launch(self.launcher('classPath = "%s"\n' % items, name="req%d.exe" % index))
                self.assertEqual(result.exit_code, 1)
                self.assertEqual(result.stderr_lines()[0], message)
                self.assertEqual(self.calls(), [])

    def test_exception_out_of_main(self):
        # The thread's handler prints it, then the launcher's message names
        # it (test_failures has the details).
        standin_behaviour(self.vm, "throw")
        result = self.launch(self.launcher())
        self.assertEqual(result.exit_code, 1)
        lines = result.stderr_lines()
        self.assertEqual(lines[0], 'Exception in thread "main" java.lang.IllegalStateException: stand-in failure')
        self.assertIn("java.lang.IllegalStateException: stand-in failure", lines[3:])
        self.assertIn("CallVoidMethod uncaughtException", self.calls())

    def test_normal_return_destroys_the_vm_after_its_threads(self):
        standin_behaviour(self.vm, "non-daemon-thread")
        # The run ends once DestroyJavaVM has returned.
        result = self.launch(self.launcher())
        self.assertFalse(result.timed_out)
        self.assertEqual(result.exit_code, 0)
        calls = self.calls()
        self.assertEqual(calls[-2:], ["DestroyJavaVM waiting for a non-daemon thread", "DestroyJavaVM returns"])
        self.assertEqual(result.stderr, b"")

    def test_system_exit_ends_the_launcher_with_its_code_and_leaves_nothing(self):
        # The program ends the process through the VM's exit hook; the
        # payload directory goes all the same.
        standin_behaviour(self.vm, "exit 7")
        result = self.launch(self.launcher(files={"app.jar": b"a"}))
        self.assertEqual(result.exit_code, 7)
        self.assertIn("exit hook 7", self.calls())
        self.assertEqual(payload_dirs() - self.payload_dirs_before, set())


class RealJava(LauncherTestCase):
    """A real Java program, run by the host's Java behind the stand-in VM."""

    def test_compiled_program_runs_with_its_arguments(self):
        source = self.dir / "src" / "probe" / "Probe.java"
        source.parent.mkdir(parents=True)
        source.write_text(
            "package probe;\n"
            "public class Probe {\n"
            "  public static void main(String[] args) {\n"
            "    System.out.println(\"probe \" + String.join(\"|\", args) + \" \" + System.getProperty(\"probe.flag\"));\n"
            "    System.exit(args.length);\n"
            "  }\n"
            "}\n")
        classes = self.dir / "classes"
        subprocess.run(["javac", "-d", str(classes), str(source)], check=True)
        subprocess.run(["jar", "--create", "--file", str(self.dir / "probe.jar"), "-C", str(classes), "."], check=True)
        vm = standin_vm(self.dir / "jre", b'java version "1.8.0_392"\r\n')
        standin_behaviour(vm, "real-java")
        launcher = build('executableType = 2\nsearchList = "EMY_JAVA"\nmainClass = "probe.Probe"\n'
                         'payload = ["probe.jar"]\nvmParameters = "-Dprobe.flag=on"\nmainArguments = "first"\n',
                         self.dir)
        result = run(launcher, args=["second", "th\u00efrd"], env={"MY_JAVA": winpath(vm)}, timeout_ms=60000)
        self.assertEqual(result.stdout.decode("utf-8").strip(), "probe first|second|th\u00efrd on")
        self.assertEqual(result.exit_code, 3)


if __name__ == "__main__":
    unittest.main()
