"""The launcher reads the configuration block behind its image: which
messages it shows, where, and what a damaged block does."""
import struct
import unittest

from quarn_harness import (FAILING_VM, FAILING_VM_ENTRY, NOT_CREATED, NOT_CREATED_DETAIL, LauncherTestCase, block,
                           build, inspect, raw_launcher, run)

MAGIC_ERROR = "Internal Error: magic"


class EmptyAndMinimalBlocks(LauncherTestCase):
    def test_generator_defaults_without_executable_type_use_standard_error(self):
        launcher = build(FAILING_VM, self.dir)
        result = run(launcher)
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(result.stderr_lines()[0], "The JVM could not be started.")
        self.assertEqual(result.boxes(), [])

    def test_a_block_without_texts_shows_the_built_in_ones(self):
        # Written by an older generator or another tool: no message is
        # ever empty, on standard error or in a box with its title.
        for narrow, expected in (([FAILING_VM_ENTRY], ""), ([FAILING_VM_ENTRY, (1005, b"")], "an empty entry")):
            with self.subTest(case=expected or "no entry"):
                result = run(raw_launcher(self.dir / "empty.exe", block(narrow)))
                self.assertEqual(result.exit_code, 1)
                # Standard error writes each line feed as CR LF, also those
                # of a text that holds CR LF already.
                self.assertEqual(result.stderr, NOT_CREATED.replace("\r\n", "\r\r\n").encode() + b"\r\n")
                self.assertEqual(result.boxes(), [])
        boxed = run(raw_launcher(self.dir / "boxed.exe", block([FAILING_VM_ENTRY, (107, b"5")])))
        [box] = boxed.boxes()
        self.assertEqual((box.text(), box.title, boxed.exit_code), (NOT_CREATED, "Error", 1))
        self.assertEqual(boxed.progress().title, "Java application")


class MessageMode(LauncherTestCase):
    def test_executable_type_chooses_boxes_or_standard_error(self):
        cases = [("1", True), ("5", True), ("2", False), ("0", False), ("05", True),
                 ("5x", True), ("abc", False), ("", False), (None, False)]
        for value, boxes in cases:
            with self.subTest(executableType=value):
                narrow = [FAILING_VM_ENTRY, (1005, b"Launch failed.")]
                if value is not None:
                    narrow.insert(0, (107, value.encode()))
                launcher = raw_launcher(self.dir / "type.exe", block(narrow))
                result = run(launcher)
                self.assertEqual(result.exit_code, 1)
                if boxes:
                    self.assertEqual([b.text() for b in result.boxes()], ["Launch failed." + NOT_CREATED_DETAIL])
                    self.assertEqual(result.stderr, b"")
                else:
                    self.assertEqual(result.boxes(), [])
                    self.assertEqual(result.stderr_lines()[0], "Launch failed.")

    def test_last_entry_wins_and_maps_are_independent(self):
        launcher = raw_launcher(self.dir / "dup.exe", block(
            narrow=[FAILING_VM_ENTRY, (1005, b"first"), (1000, b"Caption"), (107, b"1"), (1005, b"second"),
                    (20013, b"narrow title")],
            wide=[(1005, "wide text".encode("utf-16-le")),
                  (20013, "Wide Title".encode("utf-16-le")),
                  (1000, "wide caption".encode("utf-16-le"))]))
        result = run(launcher)
        box = result.boxes()[0]
        self.assertEqual(box.text(), "second" + NOT_CREATED_DETAIL)
        self.assertEqual(box.title, "Caption")
        self.assertEqual(result.progress().title, "Wide Title")


class DamagedBlock(LauncherTestCase):
    def test_wrong_magic(self):
        data = bytearray(block([(107, b"2"), (1000, b"Caption")]))
        data[0] ^= 0xFF
        result = run(raw_launcher(self.dir / "magic.exe", bytes(data)))
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(len(result.boxes()), 1)
        box = result.boxes()[0]
        self.assertEqual(box.text(), MAGIC_ERROR)
        self.assertEqual(box.title, "")
        self.assertIsNone(result.progress())

    def test_nothing_behind_the_stub(self):
        result = run(raw_launcher(self.dir / "bare.exe", b""))
        self.assertEqual(result.exit_code, 1)
        self.assertEqual([b.text() for b in result.boxes()], ["Internal Error: readInt"])

    def test_file_cut_inside_each_kind_of_field(self):
        # executableType 2 would send messages to standard error, but the
        # load has not finished: failures are shown in boxes. The caption is
        # entry 1000 only once it has been read.
        config = 'executableType = 2\n[texts]\nerrorTitle = "Oops"\n'
        launcher = build(config, self.dir, "full.exe")
        code, info, _ = inspect(launcher)
        self.assertEqual(code, 0)
        data = launcher.read_bytes()
        start = info["blockStart"]
        entries = info["entries"]
        first = entries[0]                               # narrow 107
        title = next(e for e in entries if e["id"] == 1000)
        first_wide = next(e for e in entries if e["map"] == "wide")
        wide_count_at = first_wide["offset"] - 4
        cases = [
            ("magic", start + 2, "Internal Error: readInt", ""),
            ("narrow count", start + 6, "Internal Error: readInt", ""),
            ("first id", first["offset"] + 2, "Internal Error: readInt", ""),
            ("first length", first["offset"] + 6, "Internal Error: readInt", ""),
            ("first text", first["offset"] + 8, "Internal Error: readString", ""),
            ("text of 1000", title["offset"] + 9, "Internal Error: readString", ""),
            ("after 1000", title["offset"] + 8 + 4 + 2, "Internal Error: readInt", "Oops"),
            ("wide count", wide_count_at + 3, "Internal Error: readInt", "Oops"),
            ("wide text", first_wide["offset"] + 9, "Internal Error: readWString", "Oops"),
        ]
        for name, cut, text, caption in cases:
            with self.subTest(cut=name):
                result = run(self._cut_launcher(data, cut))
                self.assertEqual(result.exit_code, 1)
                self.assertEqual([(b.text(), b.title) for b in result.boxes()], [(text, caption)])
                self.assertEqual(result.stderr, b"")

    def _cut_launcher(self, data, cut):
        path = self.dir / "cut.exe"
        path.write_bytes(data[:cut])
        return path

    def test_negative_text_length_is_a_failed_read(self):
        data = struct.pack("<Iiii", 0xE8E413D5, 1, 1005, -4) + b"abcd" + struct.pack("<i", 0)
        result = run(raw_launcher(self.dir / "negative.exe", data))
        self.assertEqual([b.text() for b in result.boxes()], ["Internal Error: readString"])

    def test_odd_wide_length_keeps_whole_characters(self):
        launcher = raw_launcher(self.dir / "odd.exe", block(
            narrow=[FAILING_VM_ENTRY, (107, b"1"), (1005, b"failed")],
            wide=[(20013, "Title".encode("utf-16-le") + b"X"), (20012, "Stop".encode("utf-16-le"))]))
        result = run(launcher)
        self.assertEqual(result.progress().title, "Title")
        self.assertEqual(result.progress().control(2)["text"], "Stop")


if __name__ == "__main__":
    unittest.main()
