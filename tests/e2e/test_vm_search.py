"""The launcher's automatic VM search, seen from outside: which VM library
it loads, the version cache it leaves, and what /manual changes."""
import unittest

from quarn_harness import (VERSION_CACHE_KEY, LauncherTestCase, build, cache_key, reg_delete, reg_get, run,
                           standin_behaviour, standin_calls, standin_loaded, standin_runs, standin_vm, winpath)


class AutomaticSearch(LauncherTestCase):
    def setUp(self):
        super().setUp()
        reg_delete(VERSION_CACHE_KEY)
        self.vm = standin_vm(self.dir / "jre", b'openjdk version "17.0.9" 2023-10-17\r\nOpenJDK Runtime\r\n')
        standin_behaviour(self.vm, "exit 0")
        self.launcher = build('executableType = 2\nsearchList = "EMY_JAVA"\nminimumVersion = "11"\n', self.dir)
        self.env = {"MY_JAVA": winpath(self.vm)}

    def tearDown(self):
        reg_delete(VERSION_CACHE_KEY)
        super().tearDown()

    def test_found_vm_is_loaded_and_cached(self):
        result = run(self.launcher, env=self.env)
        self.assertEqual(result.exit_code, 0)
        self.assertTrue(standin_calls(self.vm)[0].startswith("JNI_CreateJavaVM"))
        self.assertEqual(standin_loaded(self.vm), 1)
        self.assertEqual(standin_runs(self.vm), 1)
        key = cache_key(self.vm / "bin" / "java.exe")
        self.assertEqual(reg_get(key, "Version"), b"17.0.9")
        self.assertEqual(len(reg_get(key, "LastWriteTime")), 8)

        # A warm start takes the version from the cache: no child is run.
        run(self.launcher, env=self.env)
        self.assertEqual(standin_runs(self.vm), 1)
        self.assertEqual(standin_loaded(self.vm), 2)

    def test_out_of_range_vm_is_not_loaded(self):
        launcher = build('executableType = 2\nsearchList = "EMY_JAVA"\nminimumVersion = "21"\n', self.dir, "strict.exe")
        result = run(launcher, env=self.env, choice=["cancel"])
        # The failed search offers the choice; Cancel ends the launcher.
        self.assertIsNotNone(result.choice())
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(standin_loaded(self.vm), 0)
        self.assertEqual(reg_get(cache_key(self.vm / "bin" / "java.exe"), "Version"), b"17.0.9")

    def test_manual_switch_skips_the_search(self):
        result = run(self.launcher, args=["/manual"], env=self.env, choice=["cancel"])
        self.assertIsNotNone(result.choice())
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(standin_runs(self.vm), 0)
        self.assertEqual(standin_loaded(self.vm), 0)

    def test_shipped_runtime_archive_skips_the_search(self):
        (self.dir / "jre.tar.gz").write_bytes(b"not unpacked yet")
        launcher = build('executableType = 2\nsearchList = "EMY_JAVA"\npayload = ["jre.tar.gz"]\n', self.dir, "archive.exe")
        run(launcher, env=self.env)
        self.assertEqual(standin_runs(self.vm), 0)


if __name__ == "__main__":
    unittest.main()
