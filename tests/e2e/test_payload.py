"""Payload files: where they land, how exactly, what is left behind, and
each way extraction can fail."""
import os
import subprocess
import unittest
import zlib

from quarn_harness import (FAILING_VM, INTERNAL, PENDING_KEY, LauncherTestCase, build, inspect, payload_dirs, qtool, reg_delete, reg_get,
                           run, standin_behaviour, standin_vm, wine_temp_dir, winpath)



def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


class PayloadTestCase(LauncherTestCase):
    def setUp(self):
        super().setUp()
        reg_delete(PENDING_KEY)
        self.before = self.payload_dirs_before

    def launcher(self, files, extra="", box=True):
        """A launcher carrying `files` (name -> bytes)."""
        names = []
        for name, data in files.items():
            (self.dir / name).write_bytes(data)
            names.append('"%s"' % name)
        config = FAILING_VM + 'executableType = %d\nmainClass = "a.Main"\npayload = [%s]\n%s' % (
            1 if box else 2, ", ".join(names), extra)
        return build(config, self.dir)

    def new_dirs(self, snapshot):
        dirs = [d for d in snapshot["directories"] if d["name"] not in self.before]
        return dirs

    def pending(self, value):
        data = reg_get(PENDING_KEY, value)
        return data.decode("cp1252") if data is not None else None


class Extraction(PayloadTestCase):
    def test_files_land_byte_exact_in_a_fresh_directory(self):
        files = {
            "app.jar": bytes(range(256)) * 40,          # 10240 bytes: two pieces
            "exact.bin": b"\x5a" * 8192,                # exactly one piece
            "zeros.bin": b"\x00\x88\xff",               # stored as 0x88, 0x00, 0x77
            "big.bin": os.urandom(20000),
        }
        launcher = self.launcher(files)
        result = run(launcher, boxes="leave", after_box="escape", snapshot_temp=True)
        self.assertEqual(result.exit_code, 1, "closed before the program ran")
        dirs = self.new_dirs(result.temp_snapshot)
        self.assertEqual(len(dirs), 1)
        self.assertRegex(dirs[0]["name"], r"^qrn[0-9A-Fa-f]+\.tmp_dir\d+$")
        self.assertEqual(sorted((f["name"], f["size"], f["crc32"]) for f in dirs[0]["files"]),
                         sorted((n, len(d), crc(d)) for n, d in files.items()))
        # Ending the progress dialog deletes the directory.
        self.assertEqual(payload_dirs() - self.before, set())

    def test_no_payload_files_creates_nothing(self):
        launcher = build(FAILING_VM + "executableType = 1\n", self.dir)
        result = run(launcher, snapshot_temp=True)
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(self.new_dirs(result.temp_snapshot), [])
        self.assertIsNone(self.pending("delete_file"))

    def test_list_and_count_mismatches(self):
        files = {"a.bin": b"A", "b.bin": b"BB", "c.bin": b"CCC"}
        cases = [
            # raw entries override what the generator wrote
            ('[raw.narrow]\n"2002" = "5"\n"2003" = "a.bin;b.bin;"\n', {"a.bin": b"A", "b.bin": b"BB"}),
            ('[raw.narrow]\n"2002" = "2"\n', {"a.bin": b"A", "b.bin": b"BB"}),
            ('[raw.narrow]\n"2003" = ";;a.bin;;;b.bin;c.bin"\n', files),
            ('[raw.narrow]\n"2002" = "-1"\n', {}),
        ]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                launcher = self.launcher(files, extra)
                result = run(launcher, boxes="leave", after_box="escape", snapshot_temp=True)
                dirs = self.new_dirs(result.temp_snapshot)
                self.assertEqual(len(dirs), 1)
                self.assertEqual(sorted((f["name"], f["size"]) for f in dirs[0]["files"]),
                                 sorted((n, len(d)) for n, d in expected.items()))

    def test_empty_record_creates_no_file_but_is_remembered(self):
        launcher = self.launcher({"empty.txt": b"", "after.txt": b"next"})
        result = run(launcher, snapshot_temp=True)
        self.assertEqual(result.exit_code, 1)
        dirs = self.new_dirs(result.temp_snapshot)
        self.assertEqual([(f["name"], f["size"]) for f in dirs[0]["files"]], [("after.txt", 4)])
        recorded = self.pending("delete_file").split(";")
        self.assertTrue(recorded[0].endswith("\\empty.txt"))
        self.assertTrue(recorded[1].endswith("\\after.txt"))


class PendingDeletions(PayloadTestCase):
    def test_message_records_files_then_directory(self):
        launcher = self.launcher({"one.jar": b"1", "two.jar": b"2"})
        first = run(launcher, snapshot_temp=True)
        self.assertEqual(first.exit_code, 1)
        directory = first.temp_snapshot["tempPath"] + self.new_dirs(first.temp_snapshot)[0]["name"]
        self.assertEqual(self.pending("delete_file"),
                         "%s\\one.jar;%s\\two.jar;" % (directory, directory))
        self.assertEqual(self.pending("delete_dir"), directory + ";")

        # The directory went at the end all the same; the next start takes
        # the settled records out before it records its own.
        self.assertEqual(payload_dirs() - self.before, set())
        second = run(launcher, snapshot_temp=True)
        self.assertEqual(second.exit_code, 1)
        again = second.temp_snapshot["tempPath"] + self.new_dirs(second.temp_snapshot)[0]["name"]
        self.assertNotEqual(again, directory)
        self.assertEqual(self.pending("delete_file"), "%s\\one.jar;%s\\two.jar;" % (again, again))
        self.assertEqual(self.pending("delete_dir"), again + ";")

    def test_next_start_deletes_what_an_earlier_run_left_and_nothing_else(self):
        # An earlier run ended without its clean-up (killed while a message
        # showed): its directory and records are still there.
        temp = wine_temp_dir()
        left = temp / "qrn7A7A.tmp_dir4242"
        (left / "lib").mkdir(parents=True)
        (left / "app.jar").write_bytes(b"a")
        (left / "lib" / "x.jar").write_bytes(b"x")
        outside = self.dir / "documents"
        outside.mkdir()
        (outside / "letter.txt").write_bytes(b"keep me")
        windows_temp = "C:\\users\\%s\\Temp\\" % temp.parent.name
        qtool("reg-set", PENDING_KEY, "delete_file",
              "%sqrn7A7A.tmp_dir4242\\app.jar;%s\\letter.txt;" % (windows_temp, winpath(outside)))
        qtool("reg-set", PENDING_KEY, "delete_dir",
              "%sqrn7A7A.tmp_dir4242;%s;%sqrn7A7A.tmp_dir4242\\..\\..;" % (windows_temp, winpath(outside), windows_temp))

        vm = standin_vm(self.dir / "jre", b'java version "1.8.0_392"\r\n')
        standin_behaviour(vm, "exit 0")
        (self.dir / "one.jar").write_bytes(b"1")
        launcher = build('executableType = 2\nsearchList = "EMY_JAVA"\nmainClass = "Main"\npayload = ["one.jar"]\n',
                         self.dir)
        result = run(launcher, env={"MY_JAVA": winpath(vm)})
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertFalse(left.exists())
        self.assertEqual((outside / "letter.txt").read_bytes(), b"keep me")
        self.assertIsNone(self.pending("delete_file"))
        self.assertIsNone(self.pending("delete_dir"))


class Failures(PayloadTestCase):
    def expect_code(self, result, code):
        self.assertEqual(result.exit_code, 1)
        self.assertEqual([b.text() for b in result.boxes()], [INTERNAL.replace("%ERROR_CODE%", code)])
        # A failed extraction leaves no payload directory behind, however
        # far it got.
        self.assertEqual(payload_dirs() - self.before, set())

    def test_directory_cannot_be_created(self):
        # A temporary directory that is missing, or a file in its place:
        # the folder and the system's reason, never an internal error.
        not_a_folder = self.dir / "a file"
        not_a_folder.write_bytes(b"x")
        for folder in ("C:\\no\\such\\dir", winpath(not_a_folder)):
            with self.subTest(folder=folder):
                launcher = self.launcher({"a.jar": b"a"})
                result = run(launcher, env={"TMP": folder, "TEMP": folder})
                self.assertEqual(result.exit_code, 1)
                [box] = result.boxes()
                self.assertTrue(box.text().startswith("The temporary folder cannot be used:\n%s\\\n" % folder),
                                box.text())
                self.assertNotIn("internal error", box.text().lower())

    def test_file_cannot_be_created(self):
        launcher = self.launcher({"a.jar": b"a"}, '[raw.narrow]\n"2003" = "bad?name.jar;"\n')
        self.expect_code(run(launcher), "11")

    def test_payload_cut_short(self):
        launcher = self.launcher({"a.jar": os.urandom(30000)})
        data = launcher.read_bytes()
        launcher.write_bytes(data[:-100])
        self.expect_code(run(launcher), "12")
        # The length word itself cut off is the reader's own failure.
        code, info, _ = inspect(launcher)
        launcher.write_bytes(data[:info["payloadPosition"] + 2])
        result = run(launcher)
        self.assertEqual([b.text() for b in result.boxes()], ["Internal Error: readInt"])

    def test_write_fails(self):
        small = self.dir / "small"
        small.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(small)],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("a small file system cannot be mounted here: " + mounted.stderr.decode())
        try:
            launcher = self.launcher({"big.bin": os.urandom(200000)})
            result = run(launcher, env={"TMP": winpath(small), "TEMP": winpath(small)})
            self.expect_code(result, "13")
        finally:
            subprocess.run(["umount", str(small)])


if __name__ == "__main__":
    unittest.main()
