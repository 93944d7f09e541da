"""The launcher's tar reader over archives made by other tools (the shared
tar corpus): it never crashes or hangs and never writes outside its
target; where GNU tar unpacks an archive without error, the regular files
('0' entries) the reader creates hold the same bytes as GNU tar's."""
import filecmp
import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CORPUS = ROOT.parent / "shared" / "testdata" / "tar-corpus"
TAR_HOST = os.environ.get("QUARN_TAR_HOST", str(ROOT / "build" / "tests" / "tar" / "tar-host"))


def tree(directory):
    """Relative paths of the regular files below a directory."""
    return {str(p.relative_to(directory)) for p in Path(directory).rglob("*") if p.is_file() and not p.is_symlink()}


def regular_members(archive):
    """Names of the '0' entries as Python reads them, or None."""
    try:
        with tarfile.open(archive) as tar:
            # Sparse files are stored in pieces that only GNU tar puts together.
            return {m.name.rstrip("/") for m in tar.getmembers()
                    if m.type == tarfile.REGTYPE and not m.issparse() and "GNU.sparse.name" not in m.pax_headers}
    except Exception:  # Python's reader refuses some of these archives
        return None


@unittest.skipUnless(CORPUS.is_dir(), "no tar corpus beside the project")
class Corpus(unittest.TestCase):
    def test_every_archive(self):
        archives = sorted(p for p in CORPUS.iterdir() if p.name.endswith((".tar", ".tar.gz")))
        self.assertGreater(len(archives), 50)
        compared = 0
        for archive in archives:
            with self.subTest(archive=archive.name), tempfile.TemporaryDirectory() as scratch:
                ours = Path(scratch) / "sandbox" / "jre"
                ours.mkdir(parents=True)
                result = subprocess.run([TAR_HOST, str(archive), str(ours)], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                outcome = result.stdout.strip()
                self.assertIn(outcome, ("done", "read-failed", "bad-size", "unsafe-name"))
                self.assertEqual(os.listdir(ours.parent), ["jre"], "written outside the target")

                gnu = Path(scratch) / "gnu"
                gnu.mkdir()
                gnu_ok = subprocess.run(["tar", "-xf", str(archive), "-C", str(gnu)],
                                        capture_output=True).returncode == 0
                members = regular_members(archive)
                if not gnu_ok or outcome != "done" or members is None:
                    continue
                theirs, mine = tree(gnu), tree(ours)
                for name in members & theirs:
                    self.assertIn(name, mine)
                    self.assertTrue(filecmp.cmp(ours / name, gnu / name, shallow=False), name)
                self.assertLessEqual(mine, theirs)
                compared += 1
        self.assertGreater(compared, 20)


class Findings(unittest.TestCase):
    """Inputs the fuzzer found, each refused without a write outside."""

    def test_each_finding(self):
        for archive in sorted((Path(__file__).parent / "findings").iterdir()):
            with self.subTest(archive=archive.name), tempfile.TemporaryDirectory() as scratch:
                ours = Path(scratch) / "sandbox" / "jre"
                ours.mkdir(parents=True)
                result = subprocess.run([TAR_HOST, str(archive), str(ours)], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.stdout.strip(), "unsafe-name")
                self.assertEqual(os.listdir(ours.parent), ["jre"])


if __name__ == "__main__":
    unittest.main()
