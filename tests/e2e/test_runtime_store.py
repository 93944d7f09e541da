"""The per-user runtime store: a runtime shipped in the payload or
downloaded with its digest is unpacked once, and later starts run it from
the store; a damaged entry is made again; entries unused for 90 days go.
Also the generator's `runtime` key, which makes jre.tar.gz from a runtime
folder, a vendor's .zip or a .tar.gz."""
import os
import shutil
import tarfile
import threading
import time
import unittest
import zipfile

from quarn_harness import (NOT_CREATED, STANDIN, VERSION_CACHE_KEY, X64, LauncherTestCase, build, pack, reg_subkeys,
                           runtime_store, standin_loaded, standin_runs, winpath, run)
from test_download import ARCHIVE, RAN, LoopbackServer

DAY = 24 * 60 * 60


def runtime_folder(root, name="jdk-17.0.9+9-jre", standin=STANDIN):
    """A runtime folder as jlink writes one, with the stand-in VM."""
    home = root / name
    (home / "bin" / "client").mkdir(parents=True)
    shutil.copy(standin / "java.exe", home / "bin" / "java.exe")
    shutil.copy(standin / "jvm.dll", home / "bin" / "client" / "jvm.dll")
    (home / "bin" / "standin-output.bin").write_bytes(b'openjdk version "17.0.9" 2023-10-17\r\n')
    (home / "bin" / "client" / "jvm-behaviour.txt").write_text("exit 7\n")
    (home / "lib").mkdir()
    (home / "lib" / "modules").write_bytes(b"m" * 50000)
    return home


def store_entries():
    root = runtime_store()
    return sorted(p.name for p in root.iterdir()) if root.is_dir() else []


class ShippedRuntime(LauncherTestCase):
    def launcher(self, runtime, extra="", name="app.exe"):
        (self.dir / "app.jar").write_bytes(b"a")
        return build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\nruntime = "%s"\n%s'
                     % (runtime.as_posix(), extra), self.dir, name)

    def start(self, launcher, **options):
        trace = self.dir / ("trace-%d.txt" % len(list(self.dir.glob("trace-*.txt"))))
        result = run(launcher, env={"QUARN_TRACE": winpath(trace)}, **options)
        return result, trace.read_text(encoding="utf-8") if trace.exists() else ""

    def test_second_start_runs_the_stored_runtime_and_unpacks_nothing(self):
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        first, first_trace = self.start(launcher)
        self.assertEqual((first.boxes(), first.exit_code), ([], RAN))
        self.assertIn("runtime store: unpacking into", first_trace)
        [entry] = store_entries()
        home = runtime_store() / entry / "jdk-17.0.9+9-jre"
        self.assertTrue((runtime_store() / entry / "quarn-runtime.files").is_file())

        second, second_trace = self.start(launcher)
        self.assertEqual((second.boxes(), second.exit_code), ([], RAN))
        self.assertNotIn("unpacking", second_trace)
        self.assertIn("payload: jre.tar.gz not written", second_trace)
        self.assertEqual(store_entries(), [entry])
        self.assertEqual(standin_loaded(home), 2, "both starts loaded the VM from the store")
        self.assertEqual(standin_runs(home), 1, "the version was asked once, then cached")

    def test_entry_that_lost_a_file_is_made_again(self):
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        self.assertEqual(self.start(launcher)[0].exit_code, RAN)
        [entry] = store_entries()
        modules = runtime_store() / entry / "jdk-17.0.9+9-jre" / "lib" / "modules"
        for damage in (modules.unlink, lambda: modules.write_bytes(b"cut")):
            with self.subTest(damage=damage):
                damage()
                result, trace = self.start(launcher)
                self.assertEqual((result.boxes(), result.exit_code), ([], RAN))
                self.assertIn("runtime store: unpacking into", trace)
                self.assertEqual(modules.read_bytes(), b"m" * 50000)
                self.assertEqual(store_entries(), [entry])

    def test_later_starts_check_the_files_damage_reaches_first(self):
        # A start looks at the entry's quick check (java.exe, the VM library
        # and the module image), not at every file; a change there gets the
        # full check, and an entry that passes it gets a new quick check.
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        self.assertEqual(self.start(launcher)[0].exit_code, RAN)
        [entry] = store_entries()
        check = runtime_store() / entry / "quarn-runtime.check"
        lines = check.read_text().splitlines()
        self.assertEqual(lines[0], "quarn runtime check 1")
        # size, last write time, path
        self.assertEqual(sorted((line.split(" ", 2)[2], line.split(" ", 2)[0]) for line in lines[1:]),
                         [("jdk-17.0.9+9-jre\\bin\\client\\jvm.dll", str((STANDIN / "jvm.dll").stat().st_size)),
                          ("jdk-17.0.9+9-jre\\bin\\java.exe", str((STANDIN / "java.exe").stat().st_size)),
                          ("jdk-17.0.9+9-jre\\lib\\modules", "50000")])
        modules = runtime_store() / entry / "jdk-17.0.9+9-jre" / "lib" / "modules"
        cases = [
            # touched: the full check passes, nothing is unpacked
            ("touched", lambda: os.utime(modules, (time.time() + 5, time.time() + 5)), False),
            # an entry of an earlier launcher, without a quick check
            ("no quick check", check.unlink, False),
            ("module image cut", lambda: modules.write_bytes(b"cut"), True),
        ]
        for name, change, unpacks in cases:
            with self.subTest(change=name):
                change()
                result, trace = self.start(launcher)
                self.assertEqual((result.boxes(), result.exit_code), ([], RAN))
                self.assertEqual("runtime store: unpacking into" in trace, unpacks, trace)
                self.assertTrue(check.is_file())
                # The next start passes the quick check again.
                result, trace = self.start(launcher)
                self.assertNotIn("quick check found a change", trace)
                self.assertNotIn("unpacking", trace)

    def test_an_entry_damaged_in_place_is_made_again_once(self):
        # jvm.dll overwritten with as many bytes (a disk error, a cut-off
        # write): the list of names and sizes cannot show it, the library
        # does not load, and the entry is made again from the archive.
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        self.assertEqual(self.start(launcher)[0].exit_code, RAN)
        [entry] = store_entries()
        jvm = runtime_store() / entry / "jdk-17.0.9+9-jre" / "bin" / "client" / "jvm.dll"
        jvm.write_bytes(b"\0" * jvm.stat().st_size)
        result, trace = self.start(launcher)
        self.assertEqual((result.boxes(), result.exit_code), ([], RAN))
        self.assertIn("runtime store: the stored runtime cannot be used", trace)
        self.assertIn("runtime store: unpacking into", trace)
        self.assertEqual(jvm.read_bytes(), (STANDIN / "jvm.dll").read_bytes())
        self.assertEqual(store_entries(), [entry])

    def test_a_runtime_that_never_loads_is_reported_at_every_start_with_exit_code_1(self):
        # Its VM library has no JNI_CreateJavaVM: whatever the store does,
        # no start can run the program.
        runtime = runtime_folder(self.dir / "runtime")
        shutil.copy(STANDIN / "jvm-noexport.dll", runtime / "bin" / "client" / "jvm.dll")
        launcher = self.launcher(runtime)
        for start in ("first", "later"):
            with self.subTest(start=start):
                result, trace = self.start(launcher)
                self.assertEqual(result.exit_code, 1)
                self.assertEqual([b.text() for b in result.boxes()][-1],
                                 "The JVM could not be started.\r\n\r\nJNI_CreateJavaVM: not found in the VM's library")
                if start == "later":
                    self.assertIn("runtime store: the stored runtime cannot be used", trace)

    def test_a_stored_runtime_whose_vm_cannot_be_created_is_made_again_at_the_next_start(self):
        # A process cannot create a second VM: the entry is marked, and the
        # next start unpacks it again before it fails the same way.
        runtime = runtime_folder(self.dir / "runtime")
        (runtime / "bin" / "client" / "jvm-behaviour.txt").write_text("fail-create\n")
        launcher = self.launcher(runtime)
        for start in ("first", "second"):
            with self.subTest(start=start):
                result, trace = self.start(launcher)
                self.assertEqual(([b.text() for b in result.boxes()], result.exit_code),
                                 ([NOT_CREATED], 1))
                self.assertIn("runtime store: unpacking into", trace)
                self.assertIn("the next start unpacks it again", trace)

    def test_an_entry_that_is_a_link_is_never_followed(self):
        # A junction or directory link in the entry's place (to the user's
        # documents, say): nothing behind it is read or deleted.
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        self.assertEqual(self.start(launcher)[0].exit_code, RAN)
        [entry] = store_entries()
        shutil.rmtree(runtime_store() / entry)
        documents = self.dir / "Documents"
        (documents / "letters").mkdir(parents=True)
        (documents / "letters" / "to-mother.txt").write_text("Dear mother")
        (documents / "taxes.txt").write_text("2026")
        (runtime_store() / entry).symlink_to(documents, target_is_directory=True)
        for start in range(2):
            with self.subTest(start=start):
                result, _ = self.start(launcher)
                self.assertEqual((result.boxes(), result.exit_code), ([], RAN))
                self.assertEqual((documents / "letters" / "to-mother.txt").read_text(), "Dear mother")
                self.assertEqual(sorted(p.name for p in documents.iterdir()), ["letters", "taxes.txt"])

    def test_an_archive_that_writes_a_path_twice_is_unpacked_once(self):
        # An appended tar: lib/modules comes again, shorter. The file on
        # disk is the last one written, and the list must say so.
        home = runtime_folder(self.dir / "runtime")
        second = self.dir / "second" / home.name / "lib"
        second.mkdir(parents=True)
        (second / "modules").write_bytes(b"n" * 100)
        archive = self.dir / "jre.tar.gz"
        with tarfile.open(archive, "w:gz") as tar:
            tar.add(home, home.name)
            tar.add(second / "modules", home.name + "/lib/modules")
        (self.dir / "app.jar").write_bytes(b"a")
        launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["jre.tar.gz", "app.jar"]\n',
                         self.dir)
        first, first_trace = self.start(launcher)
        self.assertEqual((first.boxes(), first.exit_code), ([], RAN))
        self.assertIn("runtime store: unpacking into", first_trace)
        second_run, second_trace = self.start(launcher)
        self.assertEqual((second_run.boxes(), second_run.exit_code), ([], RAN))
        self.assertNotIn("unpacking", second_trace)
        [entry] = store_entries()
        listed = (runtime_store() / entry / "quarn-runtime.files").read_text().splitlines()
        self.assertEqual([line for line in listed if line.endswith("/lib/modules") or line.endswith("\\lib\\modules")],
                         ["100 " + home.name + "\\lib\\modules"])

    def test_two_first_starts_at_once_both_run_and_one_copy_stays(self):
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        results = [None, None]

        def start(i):
            results[i] = run(launcher)
        threads = [threading.Thread(target=start, args=(i,)) for i in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([(r.boxes(), r.exit_code) for r in results], [([], RAN), ([], RAN)])
        [entry] = store_entries()
        self.assertEqual(len(entry), 16)

    def test_keep_runtime_false_unpacks_beside_the_payload_as_before(self):
        launcher = self.launcher(runtime_folder(self.dir / "runtime"), "keepRuntime = false\n")
        for _ in range(2):
            result, trace = self.start(launcher)
            self.assertEqual((result.boxes(), result.exit_code), ([], RAN))
            self.assertIn("unpacking the runtime archive", trace)
        self.assertEqual(store_entries(), [])

    def test_sweep_removes_entries_unused_for_90_days_and_nothing_else(self):
        launcher = self.launcher(runtime_folder(self.dir / "runtime"))
        self.assertEqual(self.start(launcher)[0].exit_code, RAN)
        [entry] = store_entries()
        store = runtime_store()

        def cached():
            prefix = winpath(store / entry).lower().replace("\\", "/") + "/"
            return [k for k in reg_subkeys(VERSION_CACHE_KEY) if k.startswith(prefix)]
        self.assertEqual(len(cached()), 1, "the stored runtime's version is cached")
        now = time.time()
        # A copy used 80 days ago, the real one 100 days ago, an unfinished
        # install of two days ago, and folders that are not the store's.
        shutil.copytree(store / entry, store / "fedcba9876543210")
        os.utime(store / "fedcba9876543210" / "quarn-runtime.files", (now - 80 * DAY,) * 2)
        os.utime(store / entry / "quarn-runtime.files", (now - 100 * DAY,) * 2)
        (store / ("~%s.12.34" % entry)).mkdir()
        (store / ("~%s.12.34" % entry) / "quarn-runtime.staging").write_bytes(b"")
        os.utime(store / ("~%s.12.34" % entry) / "quarn-runtime.staging", (now - 2 * DAY,) * 2)
        (store / "0123456789abcdef").mkdir()
        (store / "0123456789abcdef" / "keep.txt").write_text("not the store's")
        os.utime(store / "0123456789abcdef", (now - 200 * DAY,) * 2)
        (store / "~user-notes").mkdir()
        (store / "~user-notes" / "keep.txt").write_text("not the store's")
        os.utime(store / "~user-notes" / "keep.txt", (now - 200 * DAY,) * 2)
        outside = self.dir / "outside"
        outside.mkdir()
        (outside / "quarn-runtime.files").write_text("quarn runtime store 1\n")
        os.utime(outside / "quarn-runtime.files", (now - 200 * DAY,) * 2)
        (store / "89abcdef01234567").symlink_to(outside, target_is_directory=True)

        other = self.launcher(runtime_folder(self.dir / "other", "other-jre"), "keepRuntime = false\n", "other.exe")
        self.assertEqual(self.start(other)[0].exit_code, RAN)
        self.assertEqual(store_entries(), ["0123456789abcdef", "89abcdef01234567", "fedcba9876543210", "~user-notes"])
        self.assertTrue((outside / "quarn-runtime.files").exists())
        self.assertEqual(cached(), [], "its cached version went with it")

    def test_runtime_from_a_zip_and_from_a_tar_gz(self):
        home = runtime_folder(self.dir / "unpacked")
        with zipfile.ZipFile(self.dir / "vendor.zip", "w", zipfile.ZIP_DEFLATED) as archive:
            for path in sorted(home.rglob("*")):
                archive.write(path, path.relative_to(self.dir / "unpacked").as_posix())
        shutil.make_archive(str(self.dir / "vendor"), "gztar", self.dir / "unpacked")
        for name in ("vendor.zip", "vendor.tar.gz"):
            with self.subTest(source=name):
                result, _ = self.start(self.launcher(self.dir / name, name=name + ".exe"))
                self.assertEqual((result.boxes(), result.exit_code), ([], RAN))

    def test_runtime_for_the_other_processor_or_without_java_exe_is_refused(self):
        other, other_bits = (STANDIN.parent.parent / "test-tools", "x86") if X64 else \
            (STANDIN.parent.parent / "test-tools-x64", "x64")
        own_bits = "x64" if X64 else "x86"
        wrong = runtime_folder(self.dir / "wrong", standin=other / "standin")
        (self.dir / "empty" / "lib").mkdir(parents=True)
        for runtime, expected in ((wrong, "is for %s" % other_bits), (self.dir / "empty", "has no bin\\java.exe")):
            with self.subTest(runtime=runtime.name):
                result = pack('mainClass = "a.Main"\nruntime = "%s"\n' % runtime.as_posix(), self.dir)
                self.assertEqual(result.returncode, 1)
                [line] = result.stderr.splitlines()
                self.assertIn(expected, line)
                if runtime is wrong:
                    self.assertIn(own_bits, line)


class DownloadedRuntime(LauncherTestCase):
    def launcher(self, server, extra):
        (self.dir / "app.jar").write_bytes(b"a")
        return build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\njreDownloadUrl = "%s"\n%s'
                     % (server.url("/jre.tar.gz"), extra), self.dir, "download.exe")

    def test_with_its_digest_the_second_start_makes_no_request(self):
        import hashlib
        digest = hashlib.sha256(ARCHIVE).hexdigest()
        with LoopbackServer() as server:
            launcher = self.launcher(server, 'jreArchiveSha256 = "%s"\n' % digest)
            first = run(launcher, choice=["download"], timeout_ms=30000)
            self.assertEqual((first.boxes(), first.exit_code), ([], RAN))
            self.assertEqual(len(server.server.requests), 1)
            second = run(launcher, choice=["cancel"], timeout_ms=30000)
            self.assertEqual((second.boxes(), second.exit_code), ([], RAN))
            self.assertIsNone(second.choice(), "no choice dialog")
            self.assertEqual(len(server.server.requests), 1)
        self.assertEqual(store_entries(), [digest[:16]])

    def test_without_a_digest_nothing_is_kept(self):
        with LoopbackServer() as server:
            launcher = self.launcher(server, "")
            for _ in range(2):
                result = run(launcher, choice=["download"], timeout_ms=30000)
                self.assertEqual(result.exit_code, RAN)
            self.assertEqual(len(server.server.requests), 2)
        self.assertEqual(store_entries(), [])


if __name__ == "__main__":
    unittest.main()
