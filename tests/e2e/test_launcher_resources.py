"""A launcher with the application's own icon, version information and
manifest, and one signed after it was written: what Windows reads from
them, and that they still find their configuration and payload and run."""
import json
import subprocess
import unittest

from quarn_harness import (LauncherTestCase, build, inspect, make_icon, qtool, run, standin_behaviour,
                           standin_calls, standin_vm, winpath)

RED, GREEN, BLUE = (220, 30, 30), (30, 200, 30), (30, 30, 220)

CONFIG = '''executableType = 2
searchList = "EMY_JAVA"
mainClass = "a.b.Main"
classPath = [{ jar = "lib.jar", required = false }]
vmParameters = "-Dtemp=%QUARN_TEMPDIR%"
payload = ["app.jar"]
icon = "app.ico"
[version]
fileVersion = "3.1.4.1"
productVersion = "3.1"
productName = "Acme Designer"
companyName = "Acme Ltd"
fileDescription = "Acme Designer setup"
copyright = "\u00a9 2026 Acme Ltd"
[manifest]
executionLevel = "highestAvailable"
dpiAwareness = "perMonitorV2"
'''


def colour(rgb):
    return "#%02x%02x%02x" % rgb


class ApplicationResources(LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.vm = standin_vm(self.dir / "jre", b'java version "1.8.0_392"\r\n')
        # The program runs until the progress dialog is closed over it, so
        # that the dialog is seen however fast the launch went.
        standin_behaviour(self.vm, "sleep 60000")
        (self.dir / "app.jar").write_bytes(b"application")
        (self.dir / "app.ico").write_bytes(make_icon([(16, RED, False), (32, GREEN, False), (256, BLUE, True)]))
        self.launcher = build(CONFIG, self.dir, "acme.exe")

    def run_launcher(self, launcher):
        calls_log = self.vm / "bin" / "client" / "jvm-calls.log"
        result = run(launcher, env={"MY_JAVA": winpath(self.vm)}, progress="close",
                     progress_when=(calls_log, "CallStaticVoidMethod a/b/Main 0"))
        self.assertFalse(result.timed_out)
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertIsNotNone(result.progress())
        calls = standin_calls(self.vm)
        self.assertIn("CallStaticVoidMethod a/b/Main 0", calls)
        # The payload was found behind the block and unpacked.
        temp = next(c for c in calls if c.startswith("option -Dtemp="))[len("option -Dtemp="):]
        self.assertIn(temp + "\\app.jar;", next(c for c in calls if c.startswith("option -Djava.class.path")))

    def test_windows_reads_the_icon_and_version_and_the_launcher_runs(self):
        # The shell's choice of image for each size, as Explorer shows it.
        # Wine draws no PNG icon image (it scales the nearest bitmap, from
        # the .ico file itself too), so the 256-pixel PNG is checked by its
        # bytes in the generator's tests and here only by its size.
        for size, rgb in ((16, RED), (32, GREEN), (256, None)):
            with self.subTest(size=size):
                icon = json.loads(qtool("icon", winpath(self.launcher), str(size)))
                self.assertEqual(icon["width"], size)
                if rgb:
                    self.assertEqual(icon["centre"], colour(rgb))
        info = json.loads(qtool("version-info", winpath(self.launcher)))
        self.assertEqual(info["fileVersion"], [3, 1, 4, 1])
        self.assertEqual(info["productVersion"], [3, 1, 0, 0])
        self.assertEqual(info["translation"], [0x409, 1200])
        self.assertEqual(info["strings"], {
            "CompanyName": "Acme Ltd", "FileDescription": "Acme Designer setup", "FileVersion": "3.1.4.1",
            "LegalCopyright": "\u00a9 2026 Acme Ltd", "OriginalFilename": "acme.exe",
            "ProductName": "Acme Designer", "ProductVersion": "3.1"})
        self.run_launcher(self.launcher)

    def test_a_launcher_without_them_has_the_stubs_icon_and_no_version(self):
        plain = build('mainClass = "a.b.Main"\n', self.dir, "plain.exe")
        self.assertFalse(json.loads(qtool("version-info", winpath(plain)))["present"])
        self.assertNotEqual(json.loads(qtool("icon", winpath(plain), "32"))["centre"], colour(GREEN))

    def test_signed_after_writing_it_verifies_and_runs(self):
        key, cert = self.dir / "key.pem", self.dir / "cert.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key),
                        "-out", str(cert), "-days", "2", "-subj", "/CN=Quarn Test Signer",
                        "-addext", "extendedKeyUsage=codeSigning"], check=True, capture_output=True)
        signed = self.dir / "acme-signed.exe"
        subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-n", "Acme Designer",
                        "-h", "sha256", "-in", str(self.launcher), "-out", str(signed)],
                       check=True, capture_output=True)
        verify = subprocess.run(["osslsigncode", "verify", "-in", str(signed), "-CAfile", str(cert)],
                                capture_output=True, text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertIn("Signature verification: ok", verify.stdout)

        # The signature goes behind the payload; the block and the payload
        # are where they were.
        code, found, _ = inspect(signed)
        self.assertEqual(code, 0)
        code, unsigned, _ = inspect(self.launcher)
        self.assertEqual((found["blockStart"], found["payload"]), (unsigned["blockStart"], unsigned["payload"]))
        self.assertGreater(found["trailingBytes"], 1000)
        self.run_launcher(signed)

        # The signature covers the payload: one changed byte breaks it.
        data = bytearray(signed.read_bytes())
        data[found["payload"][0]["offset"] + 5] ^= 1
        tampered = self.dir / "tampered.exe"
        tampered.write_bytes(bytes(data))
        verify = subprocess.run(["osslsigncode", "verify", "-in", str(tampered), "-CAfile", str(cert)],
                                capture_output=True, text=True)
        self.assertNotEqual(verify.returncode, 0)


if __name__ == "__main__":
    unittest.main()
