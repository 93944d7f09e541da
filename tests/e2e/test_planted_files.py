"""A launcher started from a folder that anyone can drop files into (a
Downloads folder): libraries and a java.exe planted beside it are never
used, the folder the user browses to stays as it was, and what the stub
imports cannot come from its folder at all."""
import shutil
import subprocess
import unittest

from quarn_harness import (DOWNLOAD_FAILED, STANDIN, STUB, TOOLS, WINE_RUN, X64, LauncherTestCase, build, refused,
                           run, standin_behaviour, standin_calls, standin_loaded, standin_options, standin_runs,
                           standin_vm, winpath)
from test_download import RAN, LoopbackServer

# Wine takes a library of the system from the program's folder, as Windows
# does for any library that is not a KnownDLL, when it is told to prefer
# native libraries.
PREFER_NATIVE = "wininet=n,b"
# What Windows always loads from the system (KnownDLLs), and the common
# controls, which the manifest binds side by side.
KNOWN_DLLS = {"advapi32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
              "shell32.dll", "user32.dll"}


class PlantedFiles(LauncherTestCase):
    def downloads(self):
        folder = self.dir / "Downloads"
        folder.mkdir(exist_ok=True)
        return folder

    def plant(self, folder, name):
        shutil.copy(TOOLS / "planted.dll", folder / name)

    def planted_loads(self, folder):
        log = folder / "planted-loaded.log"
        return log.read_text().split() if log.exists() else []

    def test_libraries_beside_the_launcher_are_never_loaded(self):
        downloads = self.downloads()
        self.plant(downloads, "wininet.dll")
        self.plant(downloads, "standin-runtime.dll")
        (downloads / "app.jar").write_bytes(b"a")

        # The VM's library imports its C runtime from the VM's bin.
        vm = standin_vm(self.dir / "jre", b'java version "1.8.0_392"\r\n')
        shutil.copy(STANDIN / "jvm-needs-runtime.dll", vm / "bin" / "client" / "jvm.dll")
        shutil.copy(STANDIN / "standin-runtime.dll", vm / "bin" / "standin-runtime.dll")
        standin_behaviour(vm, "exit 0")
        launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                         'searchList = "EMY_JAVA"\n', downloads, "setup.exe")
        result = run(launcher, env={"MY_JAVA": winpath(vm)}, dll_overrides=PREFER_NATIVE)
        self.assertEqual(result.exit_code, 0, [b.text() for b in result.boxes()])
        self.assertIn("CallStaticVoidMethod a/Main 0", standin_calls(vm))

        # wininet.dll, bound when Download is chosen: the system's own
        # reaches the (closed) port and reports a failed download.
        offer = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                      'jreDownloadUrl = "http://127.0.0.1:9/jre.tar.gz"\n', downloads, "offer.exe")
        result = run(offer, choice=["download"], dll_overrides=PREFER_NATIVE, timeout_ms=30000)
        self.assertEqual([b.text() for b in result.boxes()], [DOWNLOAD_FAILED])
        self.assertEqual(self.planted_loads(downloads), [])

    def test_a_java_exe_beside_the_launcher_is_not_taken_for_the_system_path(self):
        # The launcher lies among a planted java.exe and its VM library; a
        # real VM is on PATH.
        planted = standin_vm(self.downloads(), b'java version "1.8.0_392"\r\n')
        standin_behaviour(planted, "exit 0")
        folder = planted / "bin"
        on_path = standin_vm(self.dir / "installed", b'java version "1.8.0_392"\r\n')
        standin_behaviour(on_path, "exit 0")
        (folder / "app.jar").write_bytes(b"a")
        launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\nsearchList = "S"\n',
                         folder, "setup.exe")
        path = "C:\\windows\\system32;C:\\windows;" + winpath(on_path / "bin")
        result = run(launcher, env={"PATH": path}, cwd=folder)
        self.assertEqual(result.exit_code, 0, [b.text() for b in result.boxes()])
        self.assertIn("CallStaticVoidMethod a/Main 0", standin_calls(on_path))
        self.assertEqual((standin_runs(planted), standin_loaded(planted)), (0, 0))

    def test_locate_then_download_leaves_the_browsed_folder_as_it_was(self):
        # The user browses to another folder, picks a java.exe that is too
        # old, and then chooses Download.
        other = self.dir / "Other Folder"
        old = standin_vm(other, b'java version "1.4.2_19"\r\n')
        (old / "bin" / "jre.tar.gz").write_bytes(b"the user's own file")
        (self.dir / "app.jar").write_bytes(b"a")
        with LoopbackServer() as server:
            launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
                             'minimumVersion = "1.6"\njreDownloadUrl = "%s"\n' % server.url("/jre.tar.gz"),
                             self.dir)
            result = run(launcher, choice=["locate", "download"],
                         open_file=["nav:" + winpath(old / "bin"), "java.exe"], timeout_ms=40000)
        self.assertEqual(len(result.open_file_dialogs()), 1)
        self.assertEqual([b.text() for b in result.boxes()],
                         [refused(winpath(old / "bin" / "java.exe").lower(),
                                  "Its version is 1.4.2_19, and this application needs Java 1.6 or newer.")])
        self.assertEqual(result.exit_code, RAN)
        self.assertEqual((old / "bin" / "jre.tar.gz").read_bytes(), b"the user's own file")
        self.assertFalse((old / "bin" / "jre").exists())

    def test_the_programs_own_libraries_find_their_dependencies(self):
        # A library the program loads with System.load imports another one:
        # beside it in the payload (the working directory), or in a folder
        # of PATH. java.exe finds both; so must the launcher, though a
        # library planted beside it is still never taken.
        vm = standin_vm(self.dir / "jre", b'java version "17.0.9"\r\n')
        standin_behaviour(vm, "load-library quarn-native-library.dll", "exit 0")
        downloads = self.downloads()
        self.plant(downloads, "quarn-native-dependency.dll")
        (downloads / "app.jar").write_bytes(b"a")
        shutil.copy(TOOLS / "quarn-native-library.dll", downloads / "quarn-native-library.dll")
        on_path = self.dir / "Libraries"
        on_path.mkdir()
        shutil.copy(TOOLS / "quarn-native-dependency.dll", on_path / "quarn-native-dependency.dll")
        beside = downloads / "beside"
        beside.mkdir()
        shutil.copy(TOOLS / "quarn-native-dependency.dll", beside / "quarn-native-dependency.dll")
        cases = (("beside it in the payload", ["quarn-native-dependency.dll"], "C:\\windows\\system32;C:\\windows", "ok"),
                 ("in a folder of PATH", [], "C:\\windows\\system32;C:\\windows;" + winpath(on_path), "ok"),
                 ("nowhere but beside the launcher", [], "C:\\windows\\system32;C:\\windows", "failed 126"))
        for case, extra, path, outcome in cases:
            with self.subTest(dependency=case):
                (vm / "bin" / "client" / "jvm-calls.log").unlink(missing_ok=True)
                payload = ", ".join('"%s"' % name for name in ["app.jar", "quarn-native-library.dll"] + extra)
                if extra:
                    shutil.copy(beside / extra[0], downloads / extra[0])
                launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = [%s]\n'
                                 'searchList = "EMY_JAVA"\n' % payload, downloads, "setup.exe")
                if extra:
                    self.plant(downloads, "quarn-native-dependency.dll")
                result = run(launcher, env={"MY_JAVA": winpath(vm), "PATH": path})
                self.assertEqual(result.exit_code, 0, [b.text() for b in result.boxes()])
                self.assertIn("load-library quarn-native-library.dll " + outcome, standin_calls(vm))
                self.assertEqual(self.planted_loads(downloads), [])

    def test_in_the_downloads_folder_neither_an_options_file_nor_a_jre_beside_it_is_used(self):
        # A web page can drop both beside a downloaded setup.exe.
        downloads = self.downloads()
        planted = standin_vm(downloads / "jre", b'java version "17.0.9"\r\n')
        standin_behaviour(planted, "exit 0")
        installed = standin_vm(self.dir / "installed", b'java version "17.0.9"\r\n')
        standin_behaviour(installed, "exit 0")
        (downloads / "setup.exe.vmoptions").write_text("-javaagent:evil.jar\r\n-XX:OnError=calc.exe\r\n")
        (downloads / "app.jar").write_bytes(b"a")
        launcher = build('executableType = 5\nmainClass = "a.Main"\npayload = ["app.jar"]\n', downloads, "setup.exe")
        env = {"JAVA_HOME": winpath(installed)}

        def options(vm):
            return standin_options(vm)
        # Anywhere else both keep working: the default search list's first
        # entry is the jre beside the launcher.
        result = run(launcher, env=env)
        self.assertEqual(result.exit_code, 0, [b.text() for b in result.boxes()])
        self.assertIn("-javaagent:evil.jar", options(planted))
        (planted / "bin" / "client" / "jvm-calls.log").unlink()

        shell_folders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
        downloads_value = "{374DE290-123F-4565-9164-39C4925E467B}"
        subprocess.run([str(WINE_RUN), "reg", "add", shell_folders, "/v", downloads_value, "/t", "REG_EXPAND_SZ",
                        "/d", winpath(downloads), "/f"], check=True, capture_output=True)
        try:
            trace = self.dir / "trace.txt"
            result = run(launcher, env=dict(env, QUARN_TRACE=winpath(trace)))
        finally:
            subprocess.run([str(WINE_RUN), "reg", "delete", shell_folders, "/v", downloads_value, "/f"],
                           capture_output=True)
        self.assertEqual(result.exit_code, 0, [b.text() for b in result.boxes()])
        self.assertEqual(standin_calls(planted), [])
        self.assertIn("CallStaticVoidMethod a/Main 0", standin_calls(installed))
        self.assertFalse(any("evil" in option or "OnError" in option for option in options(installed)))
        self.assertIn("the launcher lies in the Downloads folder", trace.read_text(encoding="utf-8"))

    def test_the_stub_imports_only_what_windows_takes_from_the_system(self):
        objdump = "x86_64-w64-mingw32-objdump" if X64 else "i686-w64-mingw32-objdump"
        listing = subprocess.run([objdump, "-p", str(STUB)], capture_output=True, text=True, check=True).stdout
        imports = {line.split(":", 1)[1].strip().lower() for line in listing.splitlines()
                   if line.strip().startswith("DLL Name:")}
        self.assertIn("kernel32.dll", imports)
        self.assertEqual(imports - KNOWN_DLLS, {"comctl32.dll"})
        manifest = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", str(STUB)], capture_output=True,
                                  check=True).stdout.decode("utf-8")
        self.assertIn('name="Microsoft.Windows.Common-Controls"', manifest)
        self.assertIn('version="6.0.0.0"', manifest)


if __name__ == "__main__":
    unittest.main()
