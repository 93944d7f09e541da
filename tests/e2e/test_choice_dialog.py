"""The way to a VM when the search finds none (or /manual asks for it): the
choice dialog with Download, Locate and Cancel, the open-file dialog of
Locate, and the located-VM list; then the wait for the application's
window and the end of a run."""
import unittest

from quarn_harness import (CHOICE_DOWNLOAD, CHOICE_LOCATE, DOWNLOAD_FAILED, NO_WINDOW, NOT_A_PROGRAM,
                           LauncherTestCase, build, payload_dirs, refused, reg_delete, reg_key_exists, run,
                           standin_behaviour, standin_calls, standin_runs, standin_vm, winpath)

LOCATED_KEY = "SOFTWARE\\veltrano-labs\\quarn\\locatedjvms\\"


def located_key(java_exe):
    return LOCATED_KEY + winpath(java_exe).replace("\\", "/")


class ChoiceTestCase(LauncherTestCase):
    def setUp(self):
        super().setUp()
        for root in ("", "HKLM\\"):
            reg_delete(root + LOCATED_KEY)
        # A VM that no search finds: only Locate leads to it.
        self.vm = standin_vm(self.dir / "picked jre", b'java version "1.8.0_392"\r\n')
        standin_behaviour(self.vm, "exit 0")
        self.java = self.vm / "bin" / "java.exe"

    def tearDown(self):
        for root in ("", "HKLM\\"):
            reg_delete(root + LOCATED_KEY)
        super().tearDown()

    def launcher(self, config="", name="launcher.exe"):
        (self.dir / "app.jar").write_bytes(b"a")
        return build('executableType = 5\nmainClass = "a.b.Main"\npayload = ["app.jar"]\n' + config, self.dir, name)

    def calls(self):
        return standin_calls(self.vm)

    def found_vm(self, *behaviour):
        """A VM the search list's variable MY_JAVA leads to, and the
        environment that names it."""
        vm = standin_vm(self.dir / "found", b'java version "1.8.0_392"\r\n')
        standin_behaviour(vm, *behaviour)
        return vm, {"MY_JAVA": winpath(vm)}

    def run_found(self, *behaviour):
        """Runs a launcher whose search finds a VM that behaves so."""
        vm, env = self.found_vm(*behaviour)
        return run(self.launcher('searchList = "EMY_JAVA"\n'), env=env), vm


class Dialog(ChoiceTestCase):
    def test_texts_and_buttons_with_and_without_a_download(self):
        config = ('[texts]\ntitle = "Установка"\ncancelButton = "Άκυρο"\nlocateButton = "Find"\n'
                  'downloadButton = "Fetch"\n')
        cases = [
            ('jreDownloadUrl = "http://127.0.0.1:9/jre.tar.gz"\n', CHOICE_DOWNLOAD, True),
            ("", CHOICE_LOCATE, False),
        ]
        positions = []
        for index, (url, text, offered) in enumerate(cases):
            with self.subTest(download_offered=offered):
                result = run(self.launcher(url + config, "choice%d.exe" % index), choice=["cancel"])
                dialog = result.choice()
                self.assertIsNotNone(dialog)
                self.assertEqual(dialog.title, "Установка")
                self.assertEqual(dialog.owner_class.lower(), "mydlgclass")
                self.assertEqual(dialog.control(1003)["text"], text)
                self.assertEqual(dialog.control(2)["text"], "Άκυρο")
                self.assertEqual(dialog.control(1005)["text"], "Find")
                self.assertEqual(dialog.control(1004)["text"], "Fetch")
                self.assertEqual(dialog.control(1004)["visible"], offered)
                positions.append([dialog.control(i)["rect"] for i in (1004, 1005, 2)])
        self.assertEqual(positions[0], positions[1], "the buttons keep their places")

    def test_cancel_escape_and_close_end_with_exit_code_1_and_no_message(self):
        launcher = self.launcher()
        for action in ("cancel", "escape", "close"):
            with self.subTest(action=action):
                result = run(launcher, choice=[action])
                self.assertIsNotNone(result.choice())
                self.assertFalse(result.timed_out)
                self.assertEqual(result.exit_code, 1)
                self.assertEqual(result.boxes(), [])
                self.assertEqual(payload_dirs() - self.payload_dirs_before, set())

    def test_enter_without_a_download_offered_locates(self):
        # Download is hidden then; Enter must not start it, and Locate, the
        # only way on, takes its place as the default button.
        result = run(self.launcher(), choice=["enter", "cancel"], open_file=["cancel"])
        self.assertEqual(len(result.open_file_dialogs()), 1)
        self.assertEqual(result.boxes(), [])
        self.assertEqual(result.exit_code, 1)

    def test_download_ends_the_dialog_with_the_download(self):
        # The transfer itself is not built: Download reaches its failure.
        result = run(self.launcher('jreDownloadUrl = "http://127.0.0.1:9/jre.tar.gz"\n'), choice=["download"])
        self.assertEqual([b.text() for b in result.boxes()], [DOWNLOAD_FAILED])
        self.assertEqual(result.exit_code, 1)


class Locate(ChoiceTestCase):
    def test_a_good_java_exe_is_used_recorded_and_found_next_time(self):
        launcher = self.launcher()
        first = run(launcher, choice=["locate"], open_file=[winpath(self.java)])
        self.assertEqual(len(first.open_file_dialogs()), 1)
        self.assertEqual(first.exit_code, 0, first.stderr)
        self.assertIn("CallStaticVoidMethod a/b/Main 0", self.calls())
        # The working directory is the payload directory again after the
        # open-file dialog.
        cwd = next(c for c in self.calls() if c.startswith("cwd "))[4:]
        self.assertRegex(cwd, r"\\qrn[0-9A-Fa-f]+\.tmp_dir\d+$")
        self.assertTrue(reg_key_exists("HKLM\\" + located_key(self.java)) or reg_key_exists(located_key(self.java)))

        # The next start finds it in the registry, without the dialog.
        config = 'searchList = "Y"\n'
        second = run(self.launcher(config, "again.exe"))
        self.assertIsNone(second.choice())
        self.assertEqual(second.exit_code, 0)

    def test_a_file_that_is_no_working_java_exe_keeps_the_dialog_open(self):
        fake = self.dir / "fake" / "java.exe"
        fake.parent.mkdir()
        fake.write_bytes(b"not a program")
        result = run(self.launcher(), choice=["locate", "cancel"], open_file=[winpath(fake)])
        self.assertEqual([b.text() for b in result.boxes()], [refused(winpath(fake).lower(), NOT_A_PROGRAM)])
        self.assertEqual(result.exit_code, 1)
        self.assertFalse(reg_key_exists(located_key(fake)) or reg_key_exists("HKLM\\" + located_key(fake)))

    def test_a_cancelled_open_file_dialog_returns_silently(self):
        result = run(self.launcher(), choice=["locate", "locate"], open_file=["cancel", winpath(self.java)])
        self.assertEqual(len(result.open_file_dialogs()), 2)
        self.assertEqual(result.boxes(), [])
        self.assertEqual(result.exit_code, 0)


class ManualSwitch(ChoiceTestCase):
    def setUp(self):
        super().setUp()
        self.found, self.env = self.found_vm("exit 0")

    def test_manual_tail_shows_the_choice_and_reaches_the_program(self):
        launcher = self.launcher('searchList = "EMY_JAVA"\n')
        for tail in ("/manual", "-manual", "  /manual"):
            with self.subTest(tail=tail):
                (self.vm / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)
                result = run(launcher, command_line='"%s" %s' % (winpath(launcher), tail), env=self.env,
                             choice=["locate"], open_file=[winpath(self.java)])
                self.assertIsNotNone(result.choice())
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(standin_runs(self.found), 0, "the search ran")
                calls = self.calls()
                self.assertIn("option -Dquarn.manualJre=true", calls)
                self.assertIn("main arg 0 " + tail.strip(), calls)

    def test_variants_that_do_not_count(self):
        launcher = self.launcher('searchList = "EMY_JAVA"\n')
        for tail in ("/MANUAL", "/manual ", "/manual x", "-manual -x"):
            with self.subTest(tail=tail):
                result = run(launcher, command_line='"%s" %s' % (winpath(launcher), tail), env=self.env)
                self.assertIsNone(result.choice())
                self.assertEqual(result.exit_code, 0)


class WindowWatcher(ChoiceTestCase):
    def test_the_application_window_hides_the_progress_dialog_and_the_bar_stays(self):
        # A window after 3 s: the bar has taken every step there is by then.
        result, vm = self.run_found("window-after 3000", "non-daemon-thread")
        self.assertIn("window shown", standin_calls(vm))
        self.assertTrue(result.progress_hidden)
        self.assertEqual(result.progress_trail, [0, 20, 40, 60, 70])
        bar = result.progress().control(1001)
        self.assertEqual((bar["position"], bar["maximum"]), (70, 80))
        self.assertEqual(result.exit_code, 0)

    def test_an_early_window_stops_the_bar_where_it_was(self):
        result, vm = self.run_found("window-after 1200", "non-daemon-thread")
        self.assertTrue(result.progress_hidden)
        # About two steps by then; none after the window showed.
        trail = result.progress_trail
        self.assertEqual(trail, [0, 20, 40, 60, 70][:len(trail)])
        self.assertTrue(2 <= len(trail) <= 4, trail)
        self.assertEqual(result.progress().control(1001)["position"], trail[-1])


    def test_no_window_within_600_polls_is_message_20014(self):
        # The one test that waits the whole minute.
        vm, env = self.found_vm("window-after 120000")
        result = run(self.launcher('searchList = "EMY_JAVA"\n'), env=env, timeout_ms=100000)
        self.assertFalse(result.timed_out)
        self.assertEqual([b.text() for b in result.boxes()], [NO_WINDOW])
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(result.progress_trail, [0, 20, 40, 60, 70])


class EndOfRun(ChoiceTestCase):
    def test_main_returning_ends_the_launcher_with_0_and_nothing_left(self):
        result, vm = self.run_found()
        self.assertFalse(result.timed_out)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(standin_calls(vm)[-1], "DestroyJavaVM returns")
        self.assertEqual(result.boxes(), [])
        self.assertEqual(payload_dirs() - self.payload_dirs_before, set())

    def test_a_non_daemon_thread_keeps_the_run_going_until_it_ends(self):
        result, vm = self.run_found("non-daemon-thread")
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(standin_calls(vm)[-2:],
                         ["DestroyJavaVM waiting for a non-daemon thread", "DestroyJavaVM returns"])


if __name__ == "__main__":
    unittest.main()
