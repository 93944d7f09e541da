"""A runtime shipped as jre.tar.gz in the payload (made by GNU tar):
unpacked into jre, its one top-level folder taken as the runtime, and the
program run by it; an unusable runtime ends quietly. The downloaded
archive is unpacked the same way (test_download)."""
import shutil
import subprocess
import tarfile
import unittest

from quarn_harness import (NOT_A_PROGRAM, REFUSED_PREFIX, STANDIN, VERSION_CACHE_KEY, LauncherTestCase, build,
                           reg_subkeys, run)



def runtime_tree(root, behaviour="exit 7"):
    """A stand-in runtime as current archives hold it: one top-level folder."""
    home = root / "jdk-17.0.9+9-jre"
    (home / "bin" / "client").mkdir(parents=True)
    shutil.copy(STANDIN / "java.exe", home / "bin" / "java.exe")
    shutil.copy(STANDIN / "jvm.dll", home / "bin" / "client" / "jvm.dll")
    (home / "bin" / "standin-output.bin").write_bytes(b'openjdk version "17.0.9" 2023-10-17\r\n')
    (home / "bin" / "client" / "jvm-behaviour.txt").write_text(behaviour + "\n")
    (home / "lib" / ("x" * 120)).mkdir(parents=True)
    (home / "lib" / ("x" * 120) / "deep-long-name.bin").write_bytes(b"d" * 3000)
    return home


def gnu_tar(directory, name, source_root, folder):
    """jre.tar.gz as GNU tar writes it (long names as GNU long-name entries)."""
    archive = directory / name
    subprocess.run(["tar", "-czf", str(archive), "-C", str(source_root), folder], check=True)
    with tarfile.open(archive) as tar:
        size = sum(512 + (m.size + 511) // 512 * 512 for m in tar.getmembers()) + 1024
    return archive, size


class ShippedRuntime(LauncherTestCase):
    def launcher(self, archive, extra=""):
        shutil.copy(archive, self.dir / "jre.tar.gz")
        (self.dir / "app.jar").write_bytes(b"a")
        return build('executableType = 5\nmainClass = "a.Main"\npayload = ["jre.tar.gz", "app.jar"]\n' + extra,
                     self.dir)

    def test_shipped_runtime_is_unpacked_and_runs_the_program(self):
        runtime_tree(self.dir / "tree")
        archive, size = gnu_tar(self.dir, "runtime.tar.gz", self.dir / "tree", "jdk-17.0.9+9-jre")
        for extra in ("jreArchiveSize = %d\n" % size, ""):
            with self.subTest(archive_size_given=bool(extra)):
                result = run(self.launcher(archive, extra))
                self.assertEqual(result.boxes(), [])
                self.assertEqual(result.exit_code, 7, "main ran through the unpacked runtime")
                bar = result.progress().control(1001)
                self.assertEqual(bar["maximum"], 150)
                self.assertEqual(result.progress_trail, sorted(result.progress_trail))
                # The unpacking fills the bar up to 100; past that only the
                # window watcher's steps of 20 appear, once main has run
                # half a second.
                self.assertEqual([p for p in result.progress_trail if p > 100 and p not in (120, 140)], [],
                                 result.progress_trail)
        # The unpacked runtime went with its payload directory: the version
        # cache keeps no entry for it.
        self.assertEqual([k for k in reg_subkeys(VERSION_CACHE_KEY) if ".tmp_dir" in k], [])

    def test_runtime_without_java_exe_ends_with_exit_code_1(self):
        tree = self.dir / "tree" / "broken-jre" / "lib"
        tree.mkdir(parents=True)
        (tree / "rt.jar").write_bytes(b"r")
        archive, _ = gnu_tar(self.dir, "broken.tar.gz", self.dir / "tree", "broken-jre")
        result = run(self.launcher(archive))
        [box] = result.boxes()
        self.assertTrue(box.text().startswith(REFUSED_PREFIX) and box.text().endswith("\n\n" + NOT_A_PROGRAM),
                        box.text())
        self.assertIn("\\jre\\bin\\java.exe", box.text())
        self.assertEqual(result.exit_code, 1)


if __name__ == "__main__":
    unittest.main()
