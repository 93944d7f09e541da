"""The Maven plugin: `mvn -o package` packs a project and its dependencies
into a launcher, which runs the project's main class with the dependency on
the class path (through the stand-in VM that runs the host's Java). Runs
offline against the local repository that scripts/build.sh filled."""
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

from quarn_harness import ROOT, X64, LauncherTestCase, inspect, make_icon, qtool, run, standin_behaviour, \
    standin_vm, winpath

SETTINGS = ROOT / "maven" / "settings.xml"
LOCAL_REPOSITORY = ROOT / "build" / "m2"
JAVA_17 = b'openjdk version "17.0.9" 2023-10-17\r\n'
POM = "{http://maven.apache.org/POM/4.0.0}"


def mvn(project, *arguments, goal="package"):
    return subprocess.run(["mvn", "-o", "-B", "-Dstyle.color=never", "-s", str(SETTINGS),
                           "-Dmaven.repo.local=" + str(LOCAL_REPOSITORY), *arguments, goal],
                          cwd=project, capture_output=True, text=True, timeout=300)


def plugin_version():
    return ElementTree.parse(ROOT / "maven" / "quarn-maven-plugin" / "pom.xml").getroot().find(POM + "version").text


class MavenPlugin(LauncherTestCase):
    def project(self, name="greeter"):
        project = self.dir / name
        shutil.copytree(ROOT / "examples" / "maven", project, ignore=shutil.ignore_patterns("target"))
        return project

    def real_java(self):
        home = standin_vm(self.dir / "jre", JAVA_17)
        standin_behaviour(home, "real-java")
        return {"JAVA_HOME": winpath(home)}

    def test_plugin_version_is_the_projects(self):
        cmake = (ROOT / "CMakeLists.txt").read_text()
        self.assertEqual(plugin_version(), re.search(r"project\(quarn VERSION ([0-9.]+)", cmake).group(1))
        self.assertIn("<version>%s</version>" % plugin_version(), (ROOT / "examples" / "maven" / "pom.xml").read_text())

    @unittest.skipUnless(X64, "the sample is a 64-bit launcher")
    def test_the_sample_builds_a_launcher_that_runs_it_with_its_dependency(self):
        project = self.project()
        build = mvn(project)
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        launcher = project / "target" / "greeter-1.4.2-SNAPSHOT.exe"
        code, report, _ = inspect(launcher)
        self.assertEqual((code, report["architecture"], report["flavour"]), (0, "x64", "console"))
        self.assertEqual([p["name"] for p in report["payload"]],
                         ["greeter-1.4.2-SNAPSHOT.jar", "commons-lang3-3.12.0.jar"])
        names = {e["name"]: e["text"] for e in report["entries"]}
        self.assertEqual(names["texts.title"], "Greeter 1.4.2-SNAPSHOT")
        info = qtool("version-info", winpath(launcher)).decode("utf-8")
        self.assertIn('"FileVersion":"1.4.2.0"', info.replace(" ", ""))
        self.assertIn('"ProductVersion":"1.4.2-SNAPSHOT"', info.replace(" ", ""))

        result = run(launcher, args=["maven", "users"], env=self.real_java(), timeout_ms=60000)
        self.assertEqual(result.stdout.decode("utf-8").strip(), "Hello, Maven users!")
        self.assertEqual(result.exit_code, 0)

    @unittest.skipIf(X64, "without a configuration the launcher is a 32-bit one")
    def test_a_pom_with_only_the_plugin_and_a_main_class(self):
        project = self.project("minimal")
        (project / "quarn.toml").unlink()
        pom = (project / "pom.xml").read_text()
        pom = re.sub(r"<!-- The launch settings.*?-->", "<configuration><mainClass>com.example.greeter.Main"
                     "</mainClass><keys><icon>greeter.ico</icon></keys></configuration>", pom, flags=re.S)
        (project / "pom.xml").write_text(pom)
        (project / "greeter.ico").write_bytes(make_icon([(16, (200, 30, 30), False)]))
        # Built under a name of its own: the installed launcher is this test's.
        pom = (project / "pom.xml").read_text().replace("<artifactId>greeter</artifactId>",
                                                        "<artifactId>greeter-minimal</artifactId>", 1)
        (project / "pom.xml").write_text(pom)
        build = mvn(project, goal="install")
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        launcher = project / "target" / "greeter-minimal-1.4.2-SNAPSHOT.exe"
        installed = (LOCAL_REPOSITORY / "com" / "example" / "greeter-minimal" / "1.4.2-SNAPSHOT" /
                     "greeter-minimal-1.4.2-SNAPSHOT.exe")
        self.assertEqual(installed.read_bytes(), launcher.read_bytes(), "install takes the launcher")
        result = run(launcher, args=["you"], env=self.real_java(), timeout_ms=60000, progress="none")
        self.assertEqual(result.stdout.decode("utf-8").strip(), "Hello, You!")
        self.assertEqual((result.boxes(), result.exit_code), ([], 0))

    @unittest.skipIf(X64, "one run of the errors is enough")
    def test_quarn_pack_errors_fail_the_build_with_file_line_and_column(self):
        project = self.project("broken")
        config = project / "quarn.toml"
        config.write_text(config.read_text().replace('minimumVersion = "11"', 'minimumVersion = "eleven"'))
        build = mvn(project)
        self.assertNotEqual(build.returncode, 0)
        self.assertRegex(build.stdout, r"quarn\.toml:8:18: 'minimumVersion' must be a Java version")
        self.assertIn("BUILD FAILURE", build.stdout)
        # A key given in the POM wins over the file's.
        build = mvn(project, "-Dquarn.mainClass=com.example.Other")
        self.assertNotEqual(build.returncode, 0, "the file's error still stands")
        config.write_text(config.read_text().replace('"eleven"', '"11"'))
        build = mvn(project, "-Dquarn.architecture=arm")
        self.assertNotEqual(build.returncode, 0)
        self.assertIn("--architecture must be x86 or x64", build.stdout)


if __name__ == "__main__":
    unittest.main()
