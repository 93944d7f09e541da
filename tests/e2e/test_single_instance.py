"""Single instance: while one copy of an application runs, a second start
brings its window to the front and ends at once; after the first has ended
or was killed, a start runs normally."""
import threading
import time
import unittest

from quarn_harness import LauncherTestCase, build, payload_dirs, run, standin_behaviour, standin_calls, standin_vm, \
    winpath

JAVA_17 = b'openjdk version "17.0.9" 2023-10-17\r\n'


class SingleInstance(LauncherTestCase):
    def launcher(self, name="app.exe", instance="true"):
        (self.dir / "app.jar").write_bytes(b"a")
        return build('singleInstance = %s\nexecutableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                     'searchList = "EAPP_JAVA"\n' % instance, self.dir, name)

    def vm(self, *behaviour):
        home = standin_vm(self.dir / "jre", JAVA_17)
        standin_behaviour(home, *behaviour)
        return home, {"APP_JAVA": winpath(home)}

    def start_in_background(self, launcher, env, timeout_ms=30000):
        result = {}
        thread = threading.Thread(target=lambda: result.update(run=run(launcher, env=env, timeout_ms=timeout_ms)))
        thread.start()
        return thread, result

    def wait_for(self, home, line, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            if line in standin_calls(home):
                return
            time.sleep(0.1)
        self.fail("the first copy never recorded %r: %s" % (line, standin_calls(home)))

    def test_second_start_brings_the_first_forward_and_ends(self):
        home, env = self.vm("window", "minimized", "pump 6000", "exit 5")
        launcher = self.launcher()
        thread, first = self.start_in_background(launcher, env)
        self.wait_for(home, "window minimized")
        before = payload_dirs()
        started = time.time()
        second = run(launcher, env=env)
        took = time.time() - started
        self.assertEqual((second.exit_code, second.windows), (0, []))
        self.assertEqual(payload_dirs() - before, set(), "the second start wrote nothing")
        self.assertLess(took, 15)
        self.wait_for(home, "window restored", 10)
        thread.join()
        calls = standin_calls(home)
        self.assertIn("window activated", calls[calls.index("window minimized"):], "brought to the front")
        self.assertEqual(first["run"].exit_code, 5)
        self.assertEqual(standin_calls(home).count("CallStaticVoidMethod a/Main 0"), 1, "main ran once")

        # The first has ended: the next start runs.
        standin_behaviour(home, "exit 6")
        self.assertEqual(run(launcher, env=env).exit_code, 6)

    def test_a_start_after_the_first_was_killed_runs(self):
        home, env = self.vm("window", "pump 60000", "exit 5")
        launcher = self.launcher()
        killed = run(launcher, env=env, timeout_ms=4000)
        self.assertTrue(killed.timed_out)
        standin_behaviour(home, "exit 6")
        self.assertEqual(run(launcher, env=env).exit_code, 6)

    def test_other_applications_are_not_held_back(self):
        home, env = self.vm("window", "pump 6000", "exit 5")
        thread, first = self.start_in_background(self.launcher("one.exe"), env)
        self.wait_for(home, "window shown")
        (self.dir / "other.jar").write_bytes(b"o")
        other = build('singleInstance = true\nexecutableType = 2\nmainClass = "b.Other"\npayload = ["other.jar"]\n'
                      'searchList = "EAPP_JAVA"\n', self.dir, "other.exe")
        self.assertEqual(run(other, env=env).exit_code, 5, "another application runs beside it")
        thread.join()


if __name__ == "__main__":
    unittest.main()
