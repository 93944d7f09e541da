"""The progress dialog and the messages a user sees while the launcher
starts: texts from the configuration, ownership of message boxes, the ways
to end the dialog, and the registry left behind."""
import unittest

from quarn_harness import (FAILING_VM, NOT_CREATED, NOT_CREATED_DETAIL, PENDING_KEY, LauncherTestCase, build, reg_delete, reg_get, run,
                           winpath)

BOX_CONFIG = FAILING_VM + '''
executableType = 1
[texts]
title = "Démo Setup \u0416"
progressText = "Preparing the démo, please wait"
cancelButton = "Stop"
errorTitle = "Démo error"
jvmNotStarted = "No VM for démo"
'''


class ProgressDialog(LauncherTestCase):
    def test_texts_come_from_the_configuration(self):
        result = run(build(BOX_CONFIG, self.dir))
        dialog = result.progress()
        self.assertIsNotNone(dialog)
        self.assertEqual(dialog.cls.lower(), "mydlgclass")
        self.assertEqual(dialog.title, "Démo Setup \u0416")
        self.assertEqual(dialog.control(1003)["text"], "Preparing the démo, please wait")
        self.assertEqual(dialog.control(2)["text"], "Stop")
        self.assertFalse(dialog.control(1002)["visible"])
        self.assertTrue(dialog.control(1001)["visible"])

    def test_failure_box_is_owned_by_the_dialog_and_captioned_with_entry_1000(self):
        result = run(build(BOX_CONFIG, self.dir))
        self.assertEqual(result.exit_code, 1)
        boxes = result.boxes()
        self.assertEqual(len(boxes), 1)
        self.assertEqual(boxes[0].text(), "No VM for démo" + NOT_CREATED_DETAIL)
        self.assertEqual(boxes[0].title, "Démo error")
        self.assertEqual(boxes[0].owner_class.lower(), "mydlgclass")

    def test_default_texts(self):
        result = run(build(FAILING_VM + 'executableType = 5\napplicationName = "Acme"\n', self.dir))
        dialog = result.progress()
        self.assertEqual(dialog.title, "Acme")
        self.assertEqual(dialog.control(1003)["text"], "Starting Acme, please wait ...")
        self.assertEqual(dialog.control(2)["text"], "Cancel")
        self.assertEqual(result.boxes()[0].text(), NOT_CREATED)
        self.assertEqual(result.boxes()[0].title, "Error")

    def test_enter_escape_close_and_cancel_before_the_program_ran_end_with_exit_code_1(self):
        # The worker holds its failure box open; the dialog is ended under it.
        launcher = build(BOX_CONFIG, self.dir)
        for action in ("enter", "escape", "close", "cancel"):
            with self.subTest(action=action):
                result = run(launcher, boxes="leave", after_box=action, timeout_ms=10000)
                self.assertFalse(result.timed_out)
                self.assertEqual(result.exit_code, 1)


class PendingDeletions(LauncherTestCase):
    def setUp(self):
        super().setUp()
        reg_delete(PENDING_KEY)

    def test_a_message_without_payload_records_nothing(self):
        for config in ('executableType = 1\n', 'executableType = 2\n'):
            with self.subTest(config=config):
                result = run(build(FAILING_VM + config, self.dir))
                self.assertEqual(result.exit_code, 1)
                self.assertIsNone(reg_get(PENDING_KEY, "delete_file"))
                self.assertIsNone(reg_get(PENDING_KEY, "delete_dir"))


class StandardErrorMode(LauncherTestCase):
    def test_message_goes_to_standard_error_as_one_line(self):
        config = FAILING_VM + 'executableType = 2\n[texts]\njvmNotStarted = "Line one\\nLine two é"\n'
        result = run(build(config, self.dir))
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(result.boxes(), [])
        # The configured text holds CR LF; standard error is written as a
        # text stream writes, each line feed as CR LF, in UTF-8.
        detail = NOT_CREATED_DETAIL.replace("\r\n", "\r\r\n").encode()
        self.assertEqual(result.stderr, b"Line one\r\r\nLine two \xc3\xa9" + detail + b"\r\n")

    def test_every_character_of_a_message_reaches_a_pipe(self):
        # A folder name outside the code page in the English text, and a
        # translated text: the C runtime's wide stream stopped at the first
        # character above U+00FF.
        (self.dir / "app.jar").write_bytes(b"a")
        missing = self.dir / "Пётр 山田" / "Temp"
        env = {"TEMP": winpath(missing), "TMP": winpath(missing)}
        for texts in ("", '[texts]\ntempFolderUnusable = "Папка %FOLDER% недоступна."\n'):
            with self.subTest(translated=bool(texts)):
                launcher = build('executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\n' + texts,
                                 self.dir)
                result = run(launcher, env=env)
                self.assertEqual(result.exit_code, 1)
                message = result.stderr.decode("utf-8")
                if texts:
                    self.assertEqual(message, "Папка %s\\ недоступна.\r\n" % winpath(missing))
                else:
                    self.assertTrue(message.startswith("The temporary folder cannot be used:\r\n%s\\\r\n"
                                                       % winpath(missing)), message)
                    self.assertTrue(message.endswith("then start this application again.\r\n"), message)

if __name__ == "__main__":
    unittest.main()
