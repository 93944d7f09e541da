"""The Maven plugin: `mvn -o package` packs a project and its dependencies
into a launcher, which runs the project's main class with the dependency on
the class path (through the stand-in VM that runs the host's Java). Runs
offline against the local repository that scripts/build.sh filled."""
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from quarn_harness import PACK, ROOT, X64, LauncherTestCase, inspect, make_icon, qtool, run, standin_behaviour, \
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
        # A key of the POM's <keys> is named as the POM gives it.
        pom = (project / "pom.xml").read_text()
        (project / "pom.xml").write_text(re.sub(r"<!-- The launch settings.*?-->",
                                                "<configuration><keys><mainClas>x.Y</mainClas></keys></configuration>",
                                                pom, flags=re.S))
        build = mvn(project)
        self.assertNotEqual(build.returncode, 0)
        self.assertIn("<keys> (mainClas): unknown key 'mainClas'; did you mean 'mainClass'?", build.stdout)


    @unittest.skipIf(X64, "once is enough")
    def test_the_project_jars_manifest_names_the_main_class(self):
        project = self.project("manifest")
        config = project / "quarn.toml"
        config.write_text(config.read_text().replace('mainClass = "com.example.greeter.Main"\n', ""))
        # Without a Main-Class anywhere the build fails and names the jar.
        build = mvn(project)
        self.assertNotEqual(build.returncode, 0)
        self.assertIn("no 'mainClass', and the manifest of the main jar greeter-1.4.2-SNAPSHOT.jar names no "
                      "Main-Class", build.stdout)
        jar_plugin = ("<plugin><artifactId>maven-jar-plugin</artifactId><configuration><archive><manifest>"
                      "<mainClass>com.example.greeter.Main</mainClass></manifest></archive></configuration></plugin>")
        pom = (project / "pom.xml").read_text().replace("<plugins>", "<plugins>" + jar_plugin, 1)
        (project / "pom.xml").write_text(pom)
        build = mvn(project)
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        self.assertIn("main class com.example.greeter.Main from the manifest of greeter-1.4.2-SNAPSHOT.jar",
                      build.stdout)
        code, report, _ = inspect(project / "target" / "greeter-1.4.2-SNAPSHOT.exe")
        names = {e["name"]: e["text"] for e in report["entries"]}
        self.assertEqual((code, names["mainClass"]), (0, "com.example.greeter.Main"))

    @unittest.skipIf(X64, "once is enough")
    def test_settings_reach_quarn_pack_as_they_are(self):
        # Java's ProcessBuilder on Windows quotes an argument only when it
        # holds a blank and never escapes the quotes inside it: nothing the
        # plugin puts on the command line may need quoting. Property values
        # stay the text they were in the strings they land in.
        project = self.project("quoted")
        recorder = project / "record-quarn-pack"
        recorder.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\nexec "%s" "$@"\n'
                            % (project / "arguments.txt", PACK))
        recorder.chmod(0o755)
        description = 'Says "hello" from C:\\Users\\bob\\tools\\'
        pom = (project / "pom.xml").read_text().replace(
            "<name>Greeter</name>", "<name>Greeter</name>\n  <description>%s</description>" % description, 1)
        pom = re.sub(r"<!-- The launch settings.*?-->", "<configuration><keys><version.companyName>Example \"Q\" Ltd"
                     "</version.companyName></keys></configuration>", pom, flags=re.S)
        (project / "pom.xml").write_text(pom)
        config = project / "quarn.toml"
        config.write_text(config.read_text().replace('applicationName = "Greeter ${project.version}"',
                                                     'applicationName = "${project.description}"'))
        build = mvn(project, "-Dquarn.pack=" + str(recorder))
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        arguments = (project / "arguments.txt").read_text().splitlines()
        self.assertEqual(arguments[0], "build")
        self.assertEqual(len(arguments), 2, arguments)
        self.assertTrue(arguments[1].startswith("@") and '"' not in arguments[1], arguments)
        code, report, _ = inspect(project / "target" / "greeter-1.4.2-SNAPSHOT.exe")
        names = {e["name"]: e["text"] for e in report["entries"]}
        self.assertEqual((code, names["texts.title"]), (0, description))
        info = qtool("version-info", winpath(project / "target" / "greeter-1.4.2-SNAPSHOT.exe")).decode("utf-8")
        self.assertIn('"CompanyName":"Example \\"Q\\" Ltd"', info.replace(": ", ":"))

    @unittest.skipIf(X64, "once is enough")
    def test_two_dependencies_of_one_file_name_get_two_payload_names(self):
        # The same artifact id and version in two groups: both jars go into
        # the launcher.
        for group, content in (("one", b"first util"), ("two", b"second util")):
            folder = LOCAL_REPOSITORY / "org" / "example" / group / "util" / "1.0"
            folder.mkdir(parents=True, exist_ok=True)
            with zipfile.ZipFile(folder / "util-1.0.jar", "w") as jar:
                jar.writestr("util.txt", content)
            (folder / "util-1.0.pom").write_text(
                '<project xmlns="http://maven.apache.org/POM/4.0.0"><modelVersion>4.0.0</modelVersion>'
                "<groupId>org.example.%s</groupId><artifactId>util</artifactId><version>1.0</version></project>"
                % group)
        project = self.project("twins")
        dependencies = "".join("<dependency><groupId>org.example.%s</groupId><artifactId>util</artifactId>"
                               "<version>1.0</version></dependency>" % group for group in ("one", "two"))
        pom = (project / "pom.xml").read_text().replace("<dependencies>", "<dependencies>" + dependencies, 1)
        (project / "pom.xml").write_text(pom)
        build = mvn(project)
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        code, report, _ = inspect(project / "target" / "greeter-1.4.2-SNAPSHOT.exe")
        self.assertEqual([p["name"] for p in report["payload"]],
                         ["greeter-1.4.2-SNAPSHOT.jar", "util-1.0.jar", "org.example.two.util-1.0.jar",
                          "commons-lang3-3.12.0.jar"])

    @unittest.skipIf(X64, "once is enough")
    def test_one_command_installs_the_plugin_for_any_project(self):
        repository = self.dir / "repository"
        install = subprocess.run([str(ROOT / "scripts" / "install-maven-plugin.sh"),
                                  "-Dmaven.repo.local=" + str(repository)], capture_output=True, text=True,
                                 timeout=600)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        jar = repository / "io" / "quarn" / "quarn-maven-plugin" / plugin_version() / (
            "quarn-maven-plugin-%s.jar" % plugin_version())
        self.assertTrue(jar.is_file())
        project = self.project()
        build = subprocess.run(["mvn", "-B", "-Dstyle.color=never", "-s", str(SETTINGS),
                                "-Dmaven.repo.local=" + str(repository), "package"],
                               cwd=project, capture_output=True, text=True, timeout=600)
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        self.assertTrue((project / "target" / "greeter-1.4.2-SNAPSHOT.exe").is_file())


if __name__ == "__main__":
    unittest.main()
