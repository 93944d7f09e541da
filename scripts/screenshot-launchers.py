#!/usr/bin/env python3
"""Builds the launchers that scripts/screenshots.sh pictures, and the
stand-in runtime that keeps the progress dialog on screen."""
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from quarn_harness import make_icon  # noqa: E402

COMMON = '''applicationName = "Hello Demo"
executableType = 5
productKind = "e"
mainClass = "demo.Hello"
payload = ["hello.jar"]
searchList = []
'''

LAUNCHERS = {
    "progress": COMMON + '[texts]\nprogressText = "Starting the Hello demo, please wait ..."\n',
    "choice-download": COMMON + 'jreDownloadUrl = "http://127.0.0.1/jre.tar.gz"\n',
    "choice-locate": COMMON,
    "branded": COMMON + 'icon = "branded.ico"\n[version]\nfileVersion = "2.4.1"\nproductName = "Hello Demo"\n'
                        '[texts]\ntitle = "Hello Demo 2.4"\n'
                        'progressText = "Starting Hello Demo 2.4 with its own icon, please wait ..."\n',
    "vm-not-started": COMMON + 'vmParameters = "-XX:+UseCompressedOopz"\n',
    "main-exception": COMMON,
    "choice-translated": COMMON + '''jreDownloadUrl = "http://127.0.0.1/jre.tar.gz"
[texts]
title = "Мастер установки Hello Demo"
choiceDownload = "Мастер установки не нашёл на этом компьютере подходящую среду выполнения Java(TM). Укажите установленную среду выполнения Java или загрузите её из Интернета."
downloadButton = "Загрузить"
locateButton = "Указать"
cancelButton = "Отмена"
''',
}


def main():
    dist, work = Path(sys.argv[1]), Path(sys.argv[2])
    (work / "hello.jar").write_bytes(b"PK\x05\x06" + b"\0" * 18)
    orange = (240, 130, 20)
    (work / "branded.ico").write_bytes(make_icon([(16, orange, False), (32, orange, False), (48, orange, False)]))
    for name, config in LAUNCHERS.items():
        (work / (name + ".toml")).write_text(config, encoding="utf-8")
        subprocess.run([str(dist / "quarn-pack"), "build", str(work / (name + ".toml")),
                        "-o", str(work / (name + ".exe"))], check=True)
    # A runtime whose main takes its time: the progress dialog stays.
    standin = dist / "test-tools" / "standin"
    client = work / "jre" / "bin" / "client"
    client.mkdir(parents=True)
    shutil.copy(standin / "java.exe", work / "jre" / "bin" / "java.exe")
    shutil.copy(standin / "jvm.dll", client / "jvm.dll")
    (work / "jre" / "bin" / "standin-output.bin").write_bytes(b'java version "1.8.0_392"\r\n')
    (client / "jvm-behaviour.txt").write_text("window-after 60000\n")
    # Runtimes that fail as a real one does: an option the VM refuses, and
    # an exception out of main (texts as java prints them).
    failing = {
        "jre-refuses": ("vm-says\ncreate-result -6\n", "standin-vm-output.txt",
                        "Unrecognized VM option 'UseCompressedOopz'\nDid you mean '(+/-)UseCompressedOops'?\n"),
        "jre-throws": ("throw\n", "standin-exception.txt",
                       'Exception in thread "main" java.lang.IllegalStateException: settings.xml is damaged\r\n'
                       "\tat demo.Settings.load(Settings.java:42)\r\n\tat demo.Hello.main(Hello.java:7)\r\n"
                       "Caused by: java.io.EOFException: unexpected end of file\r\n"
                       "\tat demo.Settings.read(Settings.java:71)\r\n\t... 2 more\r\n"),
    }
    for home, (behaviour, name, text) in failing.items():
        shutil.copytree(work / "jre", work / home)
        (work / home / "bin" / "client" / "jvm-behaviour.txt").write_text(behaviour)
        (work / home / "bin" / "client" / name).write_text(text)


if __name__ == "__main__":
    main()
