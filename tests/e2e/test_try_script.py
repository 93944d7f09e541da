"""scripts/try.sh: any launcher run under Wine as a user would start it,
with the stand-in runtime registered as an installed Java, in a Wine
prefix of its own outside the source tree."""
import os
import subprocess
import unittest

from quarn_harness import ROOT, X64, LauncherTestCase, build


@unittest.skipUnless(X64, "one run is enough: the script reads the flavour from the launcher")
class TryScript(LauncherTestCase):
    def test_a_users_own_launcher_runs_with_its_arguments(self):
        classes = self.dir / "classes"
        subprocess.run(["javac", "-d", str(classes), str(ROOT / "examples" / "hello" / "src" / "demo" / "Hello.java")],
                       check=True)
        subprocess.run(["jar", "--create", "--file", str(self.dir / "hello.jar"), "-C", str(classes), "."],
                       check=True)
        launcher = build('architecture = "x64"\nconsole = true\nmainClass = "demo.Hello"\npayload = ["hello.jar"]\n',
                         self.dir, "hello.exe")
        home = self.dir / "try-home"
        environment = {k: v for k, v in os.environ.items() if not k.startswith("QUARN_")}
        environment["QUARN_TRY_HOME"] = str(home)
        result = subprocess.run([str(ROOT / "scripts" / "try.sh"), str(launcher), "O'Brien", "a b"],
                                capture_output=True, text=True, env=environment, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Hello from the quarn demo application.", result.stdout)
        self.assertIn("2 argument(s): O'Brien a b", result.stdout)
        self.assertIn("exit code: 0", result.stdout)
        self.assertTrue((home / "wineprefix64").is_dir(), "the prefix is the script's own")
        subprocess.run(["wineserver", "-k"], env=dict(environment, WINEPREFIX=str(home / "wineprefix64")),
                       capture_output=True)


if __name__ == "__main__":
    unittest.main()
