"""Folders and arguments whose characters the ANSI code page (1252 here)
cannot hold: a user's temporary directory under such a name, a launcher
stored in such a folder, a VM located in one, and program arguments in
several scripts. Each run must be the run anyone else gets."""
import unittest

from quarn_harness import (LauncherTestCase, build, japanese_locale, payload_dirs, reg_delete, run, standin_behaviour,
                           standin_calls, standin_options, standin_vm, winpath)

LOCATED_KEY = "SOFTWARE\\veltrano-labs\\quarn\\locatedjvms\\"
# Cyrillic, CJK and Greek names, one with a blank, and one the code page
# holds (accents of 1252, a blank): it keeps its long name everywhere.
NAMES = ["Пётр", "用户", "Λήψεις", "Иван Петров", "Jürgen Müller"]


class NamesTestCase(LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.vm = standin_vm(self.dir / "jre", b'openjdk version "17.0.9"\r\n')
        standin_behaviour(self.vm, "exit 0")

    def calls(self, vm=None):
        return standin_calls(vm or self.vm)

    def options(self, vm=None):
        return standin_options(vm or self.vm)

    def main_args(self):
        return [c.split(" ", 3)[3] if c.count(" ") >= 3 else "" for c in self.calls() if c.startswith("main arg ")]


class Names(NamesTestCase):
    def test_the_temporary_directory(self):
        for index, name in enumerate(NAMES):
            with self.subTest(name=name):
                temp = self.dir / ("temp%d" % index) / name / "Temp"
                temp.mkdir(parents=True)
                (self.dir / "app.jar").write_bytes(b"a")
                launcher = build('executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                                 'searchList = "EMY_JAVA"\n', self.dir, "temp%d.exe" % index)
                (self.vm / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)
                result = run(launcher, env={"MY_JAVA": winpath(self.vm), "TEMP": winpath(temp), "TMP": winpath(temp)})
                self.assertEqual((result.exit_code, result.boxes()), (0, []), result.stderr)
                class_path = self.options()[0]
                self.assertRegex(class_path, r'^-Djava\.class\.path=";[^;]*\\app\.jar;"$')
                self.assertIn("CallStaticVoidMethod a/Main 0", self.calls())
                self.assertEqual(list(temp.iterdir()), [], "the payload directory is gone")

    def test_the_launchers_folder(self):
        for index, name in enumerate(NAMES):
            with self.subTest(name=name):
                folder = self.dir / ("exe%d" % index) / name
                (folder / "lib").mkdir(parents=True)
                (folder / "lib" / "x.jar").write_bytes(b"x")
                (folder / "app.jar").write_bytes(b"a")
                launcher = build('executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                                 'searchList = "EMY_JAVA"\nclassPath = "A1lib\\\\x.jar"\n'
                                 'vmParameters = "\\"-Dexe=%QUARN_EXEDIR%\\""\n', folder, "app.exe")
                (folder / "app.exe.vmoptions").write_bytes(b"-Dfrom=file\r\n")
                (self.vm / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)
                result = run(launcher, env={"MY_JAVA": winpath(self.vm)})
                self.assertEqual((result.exit_code, result.boxes()), (0, []), result.stderr)
                options = self.options()
                self.assertEqual(options[0], "-Dfrom=file")
                self.assertTrue(options[1].endswith('\\lib\\x.jar;"'), options[1])
                self.assertTrue(options[2].startswith("-Dexe=") and options[2].endswith("\\"), options[2])
                # The VM gets the folder by a name it can use: the long one
                # where the code page holds it, else the short one.
                directory = options[2][len("-Dexe="):]
                if name == "Jürgen Müller":
                    self.assertEqual(directory, winpath(folder).lower() + "\\")
                else:
                    self.assertTrue(directory.isascii(), directory)
                self.assertIn(directory + "lib\\x.jar;", options[1])

    def test_a_located_vm(self):
        for root in ("", "HKLM\\"):
            reg_delete(root + LOCATED_KEY)
        try:
            for index, name in enumerate(NAMES):
                with self.subTest(name=name):
                    vm = standin_vm(self.dir / ("vm%d" % index) / name, b'openjdk version "17.0.9"\r\n')
                    standin_behaviour(vm, "exit 0")
                    (self.dir / "app.jar").write_bytes(b"a")
                    launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                                     'searchList = []\n', self.dir, "locate%d.exe" % index)
                    result = run(launcher, choice=["locate"], open_file=[winpath(vm / "bin" / "java.exe")])
                    self.assertEqual((result.exit_code, [b.text() for b in result.boxes()]), (0, []))
                    self.assertIn("CallStaticVoidMethod a/Main 0", self.calls(vm))
        finally:
            for root in ("", "HKLM\\"):
                reg_delete(root + LOCATED_KEY)

    def test_arguments_in_several_scripts_reach_main_whole(self):
        launcher = build('executableType = 2\nmainClass = "a.Main"\nsearchList = "EMY_JAVA"\n'
                         'mainArguments = "--from-config café"\n', self.dir)
        arguments = ["Jürgen", "Москва", "東京", "Λήψεις", "emoji-😀"]
        result = run(launcher, args=arguments, env={"MY_JAVA": winpath(self.vm)})
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertEqual(self.main_args(), ["--from-config", "café"] + arguments)


class JapaneseCodePage(NamesTestCase):
    """Code page 932 holds these names, each character in two bytes, and
    the second byte may be an ASCII capital: ア is 83 41, 山 is 8E 52. A
    path whose bytes are lower-cased one at a time names another file."""

    def test_folders_whose_characters_end_in_an_ascii_capital(self):
        for index, (folder_name, java_folder) in enumerate((("アプリ", "山田"), ("ツール", "鈴木"))):
            with self.subTest(folder=folder_name):
                folder = self.dir / ("exe%d" % index) / folder_name
                (folder / "lib").mkdir(parents=True)
                (folder / "lib" / "extra.jar").write_bytes(b"x")
                (folder / "app.jar").write_bytes(b"a")
                vm = standin_vm(self.dir / ("vm%d" % index) / java_folder / "jre", b'openjdk version "17.0.9"\r\n')
                standin_behaviour(vm, "exit 0")
                launcher = build('executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                                 'searchList = "EMY_JAVA"\nclassPath = "A1lib\\\\extra.jar"\n', folder, "app.exe")
                result = run(launcher, env={"MY_JAVA": winpath(vm)}, locale=japanese_locale())
                self.assertEqual((result.exit_code, result.stderr_lines()[0]), (0, ""))
                self.assertIn("CallStaticVoidMethod a/Main 0", self.calls(vm))
                class_path = self.options(vm)[0].encode("utf-8").decode("utf-8")
                self.assertIn(folder_name, class_path)
                self.assertTrue(class_path.endswith("\\lib\\extra.jar;\""), class_path)


class UnusableTemporaryDirectory(NamesTestCase):
    def test_a_missing_or_unnamable_temporary_directory_is_named_with_its_reason(self):
        (self.dir / "app.jar").write_bytes(b"a")
        launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                         'searchList = "EMY_JAVA"\n', self.dir)
        missing = self.dir / "Пётр" / "Temp"
        result = run(launcher, env={"MY_JAVA": winpath(self.vm), "TEMP": winpath(missing), "TMP": winpath(missing)})
        self.assertEqual(result.exit_code, 1)
        [box] = result.boxes()
        self.assertTrue(box.text().startswith("The temporary folder cannot be used:\n" + winpath(missing) + "\\\n"),
                        box.text())
        self.assertIn("Please make sure that the folder the TEMP variable names exists", box.text())
        self.assertNotIn("internal error", box.text().lower())
        self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    unittest.main()
