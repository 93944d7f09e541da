"""quarn-pack on the host: what it writes, what it refuses, and inspect."""
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
import zlib
from xml.etree import ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from quarn_harness import DIST, PACK, PACK_COMMAND, PACK_EXE, STANDIN, STUB, WINE_RUN, make_icon  # noqa: E402

STUB64 = DIST / "quarn-stub64.exe"

STUB_SIZE = STUB.stat().st_size
PE_OFFSET = struct.unpack_from("<I", STUB.read_bytes(), 0x3C)[0]
CHECKSUM_AT = PE_OFFSET + 24 + 64


def without_checksum(data):
    """The bytes with the header checksum, which covers the whole file, blanked."""
    return data[:CHECKSUM_AT] + b"\0\0\0\0" + data[CHECKSUM_AT + 4:]


def pe_checksum(data):
    total = 0
    for at in range(0, len(data), 2):
        if at in (CHECKSUM_AT, CHECKSUM_AT + 2):
            continue
        total += data[at] | (data[at + 1] << 8 if at + 1 < len(data) else 0)
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16) + len(data)) & 0xFFFFFFFF


def parse_block(data):
    """Narrow and wide entries of a launcher, in file order, and the offset
    behind them."""
    size_at, offset_at = last_section_end_fields(data)  # 552 and 556 in a 32-bit stub
    at = struct.unpack_from("<i", data, size_at)[0] + struct.unpack_from("<i", data, offset_at)[0]
    magic, = struct.unpack_from("<I", data, at)
    assert magic == 0xE8E413D5
    at += 4
    tables = []
    for _ in range(2):
        count, = struct.unpack_from("<i", data, at)
        at += 4
        entries = []
        for _ in range(count):
            ident, length = struct.unpack_from("<ii", data, at)
            entries.append((ident, data[at + 8:at + 8 + length]))
            at += 8 + length
        tables.append(entries)
    return tables[0], tables[1], at


class PackTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="quarn-pack-"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, content):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content, encoding="utf-8")
        return path

    def pack(self, config, *extra, output="out.exe"):
        config_path = self.write("quarn.toml", config)
        return subprocess.run([*PACK_COMMAND, "build", str(config_path), "-o", str(self.dir / output), *extra],
                              capture_output=True, text=True)

    def built(self, config, *extra):
        result = self.pack(config, *extra)
        self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
        return (self.dir / "out.exe").read_bytes()


class Build(PackTestCase):
    def test_block_follows_the_stub_byte_exact(self):
        data = self.built('mainClass = "a.Main"\nexecutableType = 1\n')
        self.assertEqual(without_checksum(data[:STUB_SIZE]), without_checksum(STUB.read_bytes()))
        self.assertEqual(struct.unpack_from("<I", data, CHECKSUM_AT)[0], pe_checksum(data))
        narrow, wide, end = parse_block(data)
        self.assertEqual(end, len(data))
        self.assertIn((122, b"a.Main"), narrow)
        self.assertIn((107, b"1"), narrow)

    def test_every_text_has_its_default(self):
        narrow, wide, _ = parse_block(self.built(""))
        narrow_ids = {i for i, _ in narrow}
        wide_ids = {i for i, _ in wide}
        self.assertTrue(set(range(1000, 1012)) <= narrow_ids)
        self.assertEqual(set(range(20001, 20024)), wide_ids)
        self.assertEqual(dict(narrow)[1000], b"Error")
        self.assertEqual(dict(narrow)[1001],
                         b"No suitable Java could be found on this computer:\r\n"
                         b"This application needs a Java runtime.\r\nPlease install it.")
        self.assertEqual(dict(narrow)[1003],
                         b"The %ENV_VAR_NAME% environment variable does not\r\npoint to a working JDK or JRE.")
        self.assertEqual(dict(narrow)[1006], b"File or directory %FILE_NAME% not found or empty\r\n")
        self.assertEqual(dict(narrow)[1009], b"An internal error occurred (error code: %ERROR_CODE%)")
        texts = {i: t.decode("utf-16-le") for i, t in wide}
        self.assertEqual(texts[20013], "Java application")
        self.assertEqual(texts[20002], "Cannot initialize wininet.dll, the internet component of Windows.\n"
                                       "It is missing or damaged on this computer.")
        self.assertEqual(texts[20004], 'Please choose the file "java.exe" of the JRE.')
        self.assertEqual(texts[20014], 'The Java VM could not be started. Please start\n'
                                       'this application again. You may use the parameter "/manual"\n'
                                       'to download or select a different Java.')
        self.assertEqual(texts[20008], "%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s")
        self.assertNotIn(107, narrow_ids)
        for text in texts.values():
            self.assertNotRegex(text, "Internet Explorer|[Ww]izard|setup|installation")

    def test_default_texts_follow_the_flavour_the_bounds_and_the_product_kind(self):
        cases = [
            ('applicationName = "Acme"\n',
             {20013: "Acme", 20007: "Starting Acme, please wait ...",
              20005: "Acme needs a Java runtime, and none was found on this computer. "
                     "You can locate or download one."}),
            ('applicationName = "Acme"\nminimumVersion = "11"\nmaximumVersion = "21"\n',
             {20017: "Its version is %JAVA_VERSION%, and Acme needs Java 11 to 21.",
              1001: "No suitable Java could be found on this computer:\r\nAcme needs Java 11 to 21.\r\n"
                    "Please install it."}),
            ('minimumVersion = "17"\nproductKind = "e"\n',
             {1001: "No suitable Java could be found on this computer:\r\nThis application needs Java 17 or newer."
                    "\r\nPlease install it, or define QUARN_JAVA_HOME\r\nto point to an installed JDK or JRE."}),
            ('applicationName = "Acme"\nproductKind = "i"\nmaximumVersion = "1.8"\n',
             {20013: "Acme Wizard", 20007: "Preparing the Acme Wizard, please wait ...",
              20005: "The Acme wizard could not find Java 1.8 or older on your system. "
                     "You can locate or download a suitable JRE.",
              20014: 'The Java(TM) VM could not be started. Please restart\n'
                     'the installation. You may use the parameter "/manual"\n'
                     'to download or manually select a different VM.'}),
        ]
        for config, expected in cases:
            with self.subTest(config=config):
                narrow, wide, _ = parse_block(self.built(config))
                texts = {i: t.decode("utf-16-le") for i, t in wide}
                texts.update({i: t.decode("cp1252") for i, t in narrow})
                for ident, text in expected.items():
                    self.assertEqual(texts[ident], text)

    def test_a_configuration_without_a_search_list_gets_the_starters_list(self):
        self.assertEqual(dict(parse_block(self.built(""))[0])[128], b"Ajre;Y;EJAVA_HOME;S")
        self.assertEqual(dict(parse_block(self.built("searchList = []\n"))[0])[128], b"")
        values = [t for i, t in parse_block(self.built('[raw.narrow]\n"128" = "Y"\n'))[0] if i == 128]
        self.assertEqual(values, [b"Y"])

    def test_code_page_conversion(self):
        config = ('mainClass = "caf\u00e9.Main"\n[texts]\nerrorTitle = "\u20ac rate"\n'
                  'title = "\u0416 \u00e9"\n')
        narrow, wide, _ = parse_block(self.built(config))
        self.assertEqual(dict(narrow)[122], b"caf\xe9.Main")
        self.assertEqual(dict(narrow)[1000], b"\x80 rate")
        self.assertEqual(dict(wide)[20013], "\u0416 \u00e9".encode("utf-16-le"))

        narrow, _, _ = parse_block(self.built('codePage = "windows-1251"\nmainClass = "\u0416"\n'))
        self.assertEqual(dict(narrow)[122], b"\xc6")

    def test_character_outside_the_code_page_names_the_key(self):
        result = self.pack('[texts]\nnoJvm = "Kein \u0416"\n')
        self.assertEqual(result.returncode, 1)
        self.assertIn("texts.noJvm", result.stderr)
        self.assertIn("U+0416", result.stderr)

    def test_lists_flags_and_raw_entries(self):
        config = ('classPath = ["A1lib/a.jar", "D0lib"]\nsearchList = "R;E;S"\npassJOptions = true\n'
                  'jreArchiveSize = 6442450944\n'
                  '[raw.narrow]\n"101" = "splash"\n"1005" = "raw wins"\n"-7" = 3\n'
                  '[raw.wide]\n"1005" = "wide"\n')
        narrow, wide, _ = parse_block(self.built(config))
        values = dict(narrow)  # the last value of an id, as the launcher reads it
        self.assertEqual(values[121], b"A1lib/a.jar;D0lib")
        self.assertEqual(values[128], b"R;E;S")
        self.assertEqual(values[125], b"1")
        self.assertEqual(values[151], b"6442450944")  # a tar stream over 4 GiB
        self.assertEqual(values[101], b"splash")
        self.assertEqual(values[-7], b"3")
        self.assertEqual(values[1005], b"raw wins")
        self.assertEqual([t for i, t in narrow if i == 1005], [b"The JVM could not be started.", b"raw wins"])
        self.assertEqual(dict(wide)[1005], "wide".encode("utf-16-le"))

    def test_payload_is_scrambled_and_listed(self):
        self.write("lib/app.jar", bytes([0x00, 0x88, 0x41, 0xFF]))
        self.write("empty.txt", b"")
        data = self.built('mainClass = "a.Main"\npayload = ["lib/app.jar", { path = "empty.txt", name = "renamed.txt" }]\n')
        narrow, _, at = parse_block(data)
        self.assertEqual(dict(narrow)[2002], b"2")
        self.assertEqual(dict(narrow)[2003], b"app.jar;renamed.txt;")
        self.assertEqual(data[at:], struct.pack("<i", 4) + bytes([0x88, 0x00, 0xC9, 0x77]) + struct.pack("<i", 0))

    def test_payload_streams_into_the_same_bytes_as_a_launcher_made_in_memory(self):
        # Files larger than the pieces they are copied in, of odd sizes, and
        # an empty one: the launcher holds each as its length and its
        # scrambled bytes, and the checksum over the whole file.
        contents = {"a.jar": os.urandom(3 * 1048576 + 17), "b.bin": b"", "c.jar": os.urandom(1048576 - 1)}
        for name, data in contents.items():
            self.write(name, data)
        data = self.built('mainClass = "a.Main"\npayload = ["a.jar", "b.bin", "c.jar"]\n')
        _, _, at = parse_block(data)
        payload = b"".join(struct.pack("<i", len(d)) + bytes(b ^ 0x88 for b in d) for d in contents.values())
        expected = bytearray(data[:at] + payload)
        struct.pack_into("<I", expected, CHECKSUM_AT, pe_checksum(bytes(expected)))
        self.assertEqual(data, bytes(expected))

    def test_stub_from_the_file_or_the_command_line(self):
        stub_copy = self.write("other-stub.exe", STUB.read_bytes())
        self.built(f'stub = "{stub_copy.name}"\n')
        self.built("", "--stub", str(stub_copy))


class Refusals(PackTestCase):
    def assert_refused(self, config, *fragments, extra=()):
        (self.dir / "out.exe").write_bytes(b"previous launcher")
        result = self.pack(config, *extra)
        self.assertEqual(result.returncode, 1, result.stderr)
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)
        # Nothing half-written: the old output and no temporary files.
        self.assertEqual((self.dir / "out.exe").read_bytes(), b"previous launcher")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir() if p.name.startswith(".")), [])

    def test_bad_configurations(self):
        self.write("a.jar", b"jar")
        self.write("A.JAR2", b"x")
        cases = [
            ('mainclass = "x"\n', ["unknown key 'mainclass'", "quarn.toml:1:"]),
            ('[texts]\nfoo = "x"\n', ["unknown key 'texts.foo'"]),
            ('mainClass = 5\n', ["'mainClass' must be a string, not an integer"]),
            ('executableType = "1"\n', ["'executableType' must be an integer"]),
            ('passJOptions = "yes"\n', ["'passJOptions' must be true, false or an integer"]),
            ('productKind = "ei"\n', ["'productKind' must be one character"]),
            ('classPath = [1]\n', ["'classPath[0]' must be a string"]),
            ('codePage = "no-such-page"\n', ["unknown code page 'no-such-page'"]),
            ('mainClass = "unterminated\n', ["quarn.toml:1:"]),
            ('payload = ["missing.jar"]\n', ["missing.jar' does not exist"]),
            ('payload = [{ path = "a.jar", name = "sub/a.jar" }]\n', ["'sub/a.jar' contains a path separator"]),
            ('payload = [{ path = "a.jar", name = "sub\\\\a.jar" }]\n', ["contains a path separator"]),
            ('payload = [{ path = "a.jar", name = ".." }]\n', ["'..' is not a file name"]),
            ('payload = [{ path = "a.jar", name = "a;b.jar" }]\n', ["not allowed"]),
            ('payload = ["a.jar", { path = "A.JAR2", name = "A.JAR" }]\n', ["'A.JAR' clashes with 'a.jar'"]),
            ('payload = [{ path = "a.jar", name = "\u00e4.jar" }, { path = "b.jar", name = "\u00c4.jar" }]\n',
             ["'\u00c4.jar' clashes with '\u00e4.jar'"]),
            ('payload = [{ path = "a.jar", name = "NUL" }]\n', ["'NUL' names a Windows device"]),
            ('payload = [{ path = "a.jar", name = "con" }]\n', ["'con' names a Windows device"]),
            ('payload = [{ path = "a.jar", name = "com1.jar" }]\n', ["'com1.jar' names a Windows device"]),
            ('payload = [{ path = "a.jar", name = "Lpt9.tar.gz" }]\n', ["names a Windows device"]),
            ('payload = [{ name = "x" }]\n', ["needs 'path'"]),
            ('[raw.narrow]\n"abc" = "x"\n', ["decimal 32-bit id"]),
            ('[raw.other]\n"1" = "x"\n', ["unknown key 'raw.other'"]),
            ('executableType = 99999999999\n', ["out of the 32-bit range"]),
            ('jreArchiveSize = -1\n', ["'jreArchiveSize' must not be negative"]),
            ('minimumVersion = "eleven"\n', ["'minimumVersion' must be a Java version", '"eleven"']),
            ('maximumVersion = "1..8"\n', ["'maximumVersion' must be a Java version"]),
            ('minimumVersion = "17"\nmaximumVersion = "11"\n',
             ["'minimumVersion' \"17\" is above 'maximumVersion' \"11\""]),
            ('minimumVersion = "1.8.0_300"\nmaximumVersion = "1.8.0_45"\n', ["is above 'maximumVersion'"]),
            ('maxHeapPercent = 0\n', ["'maxHeapPercent' must be a percentage from 1 to 100"]),
            ('initialHeapPercent = 101\n', ["'initialHeapPercent' must be a percentage from 1 to 100"]),
            ('maxHeapPercent = "50"\n', ["'maxHeapPercent' must be a percentage"]),
            ('maxHeapMinimum = 512\n', ["'maxHeapMinimum' bounds 'maxHeapPercent', which is not set"]),
            ('maxHeapPercent = 50\nmaxHeapMinimum = 2048\nmaxHeapMaximum = 1024\n',
             ["'maxHeapMinimum' 2048 is above 'maxHeapMaximum' 1024"]),
            ('maxHeapPercent = 50\nmaxHeapMaximum = 0\n', ["'maxHeapMaximum' must be a size in MB"]),
        ]
        for config, fragments in cases:
            with self.subTest(config=config):
                self.assert_refused(config, *fragments)

    def test_several_errors_are_reported_at_once(self):
        result = self.pack('mainClass = 1\nmaximumVersion = 2.5\n')
        self.assertIn("mainClass", result.stderr)
        self.assertIn("maximumVersion", result.stderr)

    def test_bad_stubs(self):
        broken = self.write("trailing.exe", STUB.read_bytes() + b"\0")
        text = self.write("text.exe", b"not a program at all" * 40)
        cases = [
            (["--stub", str(self.dir / "absent.exe")], ["absent.exe: cannot open"]),
            (["--stub", str(broken)], ["add up to %d" % STUB_SIZE, "%d bytes" % (STUB_SIZE + 1)]),
            (["--stub", str(text)], ["not a Windows executable"]),
        ]
        for extra, fragments in cases:
            with self.subTest(stub=extra[1]):
                self.assert_refused("", *fragments, extra=extra)

    def test_missing_configuration_and_usage(self):
        result = subprocess.run([*PACK_COMMAND, "build", str(self.dir / "none.toml"), "-o", "x"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("configuration file not found", result.stderr)
        result = subprocess.run([*PACK_COMMAND, "frobnicate"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage", result.stderr)


def jar_bytes(manifest, name="META-INF/MANIFEST.MF", compression=zipfile.ZIP_DEFLATED, comment=b"",
              padding=0):
    """A jar (a zip file) with the manifest text under `name`, `padding`
    entries before it (enough of them make a zip64 file)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as jar:
        for index in range(padding):
            jar.writestr("p/%d" % index, b"")
        if manifest is not None:
            jar.writestr(name, manifest)
        jar.writestr("demo/App.class", b"\xca\xfe\xba\xbe")
        jar.comment = comment
    return out.getvalue()


class MainJar(PackTestCase):
    """The first jar of the payload is the main jar: its manifest names the
    main class when the configuration does not, and its launch attributes
    go into the block."""

    def test_main_class_from_manifests_of_every_shape(self):
        long_name = "demo." + "x" * 80 + ".App"
        cases = [
            ("deflated", jar_bytes("Manifest-Version: 1.0\r\nMain-Class: demo.App\r\n\r\n"), "demo.App"),
            ("stored", jar_bytes("Main-Class: demo.App\r\n", compression=zipfile.ZIP_STORED), "demo.App"),
            ("LF lines, lower-case name", jar_bytes("main-class: demo.App\n", name="meta-inf/manifest.mf"),
             "demo.App"),
            ("continued line", jar_bytes("Main-Class: " + long_name[:58] + "\r\n " + long_name[58:] + "\r\n"),
             long_name),
            ("a later section", jar_bytes("Main-Class: demo.App\r\n\r\nName: x\r\nMain-Class: other.Main\r\n"),
             "demo.App"),
            ("archive comment", jar_bytes("Main-Class: demo.App\r\n", comment=b"PK\x05\x06 in a comment"),
             "demo.App"),
            ("zip64", jar_bytes("Main-Class: demo.App\r\n", padding=70000), "demo.App"),
        ]
        for shape, data, main_class in cases:
            with self.subTest(shape=shape):
                self.write("app.jar", data)
                self.write("lib.jar", jar_bytes("Main-Class: lib.Other\r\n"))
                self.write("notes.txt", "n")
                result = self.pack('payload = ["notes.txt", "app.jar", "lib.jar"]\n')
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("main class %s from the manifest of app.jar" % main_class, result.stdout.splitlines())
                narrow, _, _ = parse_block((self.dir / "out.exe").read_bytes())
                self.assertEqual(dict(narrow)[122], main_class.encode())

    def test_without_a_main_class_anywhere_the_build_says_which_jar(self):
        cases = [
            (jar_bytes("Manifest-Version: 1.0\r\n"), "the manifest of the main jar app.jar names no Main-Class"),
            (jar_bytes(None), "the manifest of the main jar app.jar names no Main-Class"),
            (b"not a zip", "the main jar app.jar is not a zip file"),
            (jar_bytes("Main-Class: demo.App\r\n")[:-30], "the main jar app.jar is"),
        ]
        for data, fragment in cases:
            with self.subTest(fragment=fragment, size=len(data)):
                self.write("app.jar", data)
                result = self.pack('payload = ["app.jar"]\n')
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn("no 'mainClass', and " + fragment, result.stderr)
        # Without a jar the launcher is written, with a warning.
        self.write("notes.txt", "n")
        result = self.pack('payload = ["notes.txt"]\n')
        self.assertEqual(result.returncode, 0)
        self.assertIn("names no 'mainClass'", result.stderr)
        # A configured main class needs nothing of the jar.
        self.write("app.jar", b"not a zip")
        self.assertEqual(self.pack('mainClass = "a.Main"\npayload = ["app.jar"]\n').returncode, 0)

    def test_launch_attributes_go_into_the_block_and_inspect_shows_them(self):
        self.write("app.jar", jar_bytes(
            "Main-Class: demo.App\r\n"
            "Add-Opens: java.base/java.lang  bad java.desktop/sun.awt\r\n"
            "Add-Exports: java.base/sun.nio.ch=x\r\n"
            "Enable-Native-Access: ALL-UNNAMED\r\n"
            "Launcher-Agent-Class: demo.Agent\r\n"))
        # The configured main class wins; the attributes are the main jar's all the same.
        result = self.pack('mainClass = "a.Main"\npayload = ["app.jar"]\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("from the manifest", result.stdout)
        warnings = result.stderr.splitlines()
        self.assertEqual(warnings, [
            "quarn-pack: warning: app.jar: Add-Opens item 'bad' is not module/package and is left out",
            "quarn-pack: warning: app.jar: Add-Exports item 'java.base/sun.nio.ch=x' is not module/package and is "
            "left out"])
        code, out, _ = self.inspect_json()
        entries = {e["name"]: e["text"] for e in out["entries"]}
        self.assertEqual(entries["mainClass"], "a.Main")
        self.assertEqual(entries["(main jar)"], "app.jar")
        self.assertEqual(entries["(manifest Add-Opens)"], "java.base/java.lang java.desktop/sun.awt")
        self.assertNotIn("(manifest Add-Exports)", entries)
        self.assertEqual(entries["(manifest Enable-Native-Access)"], "ALL-UNNAMED")
        self.assertEqual(entries["(manifest Launcher-Agent-Class)"], "demo.Agent")

    def inspect_json(self):
        result = subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                capture_output=True, text=True)
        return result.returncode, json.loads(result.stdout), result.stderr


class Inspect(PackTestCase):
    def inspect(self, path, *extra):
        return subprocess.run([*PACK_COMMAND, "inspect", str(path), *extra], capture_output=True, text=True)

    def test_round_trip_as_json(self):
        self.write("app.jar", b"x" * 10)
        self.built('mainClass = "caf\u00e9.Main"\npayload = ["app.jar"]\n[texts]\ntitle = "\u0416"\n'
                   '[raw.narrow]\n"122" = "b.Main"\n')
        result = self.inspect(self.dir / "out.exe", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        info = json.loads(result.stdout)
        self.assertEqual(info["blockStart"], STUB_SIZE)
        entries = [(e["map"], e["id"], e["text"]) for e in info["entries"]]
        self.assertIn({"id": 122, "name": "mainClass"}, [{"id": e["id"], "name": e["name"]} for e in info["entries"]])
        self.assertIn(("narrow", 122, "caf\u00e9.Main"), entries)
        self.assertIn(("wide", 20013, "\u0416"), entries)
        # Both values of 122 are listed, in file order.
        self.assertEqual([t for m, i, t in entries if i == 122], ["caf\u00e9.Main", "b.Main"])
        self.assertEqual(info["payload"], [{"name": "app.jar", "size": 10, "offset": info["payloadPosition"]}])
        self.assertIsNone(info["damage"])
        self.assertEqual(info["trailingBytes"], 0)

    def test_text_listing(self):
        self.built('mainClass = "a.Main"\n')
        result = self.inspect(self.dir / "out.exe")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"narrow +122  mainClass +a\.Main\n")
        self.assertRegex(result.stdout, r"wide +20013  texts\.title +Java application\n")
        self.assertIn("payload at offset", result.stdout)

    def test_damage_is_located(self):
        self.write("app.jar", b"x" * 100)
        data = self.built('mainClass = "a.Main"\npayload = ["app.jar"]\n')
        narrow, wide, payload_at = parse_block(data)
        cases = [
            ("payload", data[:-10], ["payload file #0 (app.jar) needs 100 bytes", "only 90 remain"]),
            ("wide text", data[:payload_at - 30], ["Internal Error: readWString", "wide entry #"]),
            ("magic", data[:STUB_SIZE] + b"\0\0\0\0" + data[STUB_SIZE + 4:],
             ["Internal Error: magic", "offset %d" % STUB_SIZE]),
            ("stub only", data[:STUB_SIZE + 2], ["Internal Error: readInt", "magic word"]),
        ]
        for name, content, fragments in cases:
            with self.subTest(cut=name):
                path = self.write("damaged.exe", content)
                result = self.inspect(path)
                self.assertEqual(result.returncode, 1)
                for fragment in fragments:
                    self.assertIn(fragment, result.stderr)


RED, GREEN, BLUE = (220, 30, 30), (30, 200, 30), (30, 30, 220)
THREE_SIZES = [(16, RED, False), (32, GREEN, False), (256, BLUE, True)]


def resources(path):
    """The resources of a program as an independent reader lists them:
    {(type, name): size}."""
    listing = subprocess.run(["wrestool", "-l", str(path)], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in listing.splitlines():
        fields = dict(part.split("=", 1) for part in line.replace("[", " ").replace("]", " ").split()
                      if part.startswith("--") or part.startswith("size="))
        found[(fields["--type"], fields["--name"].strip("'"))] = int(fields["size"])
    return found


def extracted(path, kind, name):
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}", str(path)],
                          capture_output=True, check=True).stdout


def headers(path):
    """Fields of the optional header and the resource directory as objdump
    reads them."""
    text = subprocess.run(["i686-w64-mingw32-objdump", "-p", "-h", str(path)], capture_output=True, text=True,
                          check=True).stdout
    fields = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in ("SizeOfImage", "SizeOfInitializedData", "CheckSum"):
            fields[parts[0]] = int(parts[1], 16)
        if line.startswith("Entry 2 "):
            fields["resourceDirectory"] = (int(parts[2], 16), int(parts[3], 16))
        if len(parts) >= 7 and parts[1] == ".rsrc":
            fields["rsrc"] = tuple(int(p, 16) for p in parts[2:6])  # size, VMA, LMA, file offset
    return fields


class LauncherResources(PackTestCase):
    def test_icon_version_and_manifest_replace_the_stubs(self):
        self.write("app.ico", make_icon(THREE_SIZES))
        config = ('icon = "app.ico"\n'
                  '[version]\nfileVersion = "2.5.1"\nproductName = "Acme \u00dcber"\ncompanyName = "Acme Ltd"\n'
                  'fileDescription = "Acme setup"\ncopyright = "\u00a9 2026 Acme"\ninternalName = "acme"\n'
                  '[manifest]\nexecutionLevel = "requireAdministrator"\ndpiAwareness = "perMonitorV2"\n'
                  'activeCodePage = "UTF-8"\n')
        data = self.built(config)
        found = resources(self.dir / "out.exe")
        stub = resources(STUB)
        # Three icons and their group in place of the stub's; dialogs untouched.
        self.assertEqual(sorted(n for t, n in found if t == "3"), ["1", "2", "3"])
        self.assertEqual(found[("5", "103")], stub[("5", "103")])
        self.assertEqual(extracted(self.dir / "out.exe", 5, 104), extracted(STUB, 5, 104))
        images = make_icon(THREE_SIZES)
        self.assertIn(extracted(self.dir / "out.exe", 3, 3), images)  # the PNG, as stored
        self.assertTrue(extracted(self.dir / "out.exe", 3, 3).startswith(b"\x89PNG"))
        # The group as the icon file's own directory, with ids for offsets.
        group = extracted(self.dir / "out.exe", 14, "MAINICO")
        self.assertEqual(group[:6], images[:6])
        for i in range(3):
            self.assertEqual(group[6 + 14 * i:6 + 14 * i + 12], images[6 + 16 * i:6 + 16 * i + 12])
            self.assertEqual(struct.unpack_from("<H", group, 6 + 14 * i + 12)[0], i + 1)
        # wrestool rebuilds the .ico from the group and its images (and
        # writes some bytes more behind them, for the stub's own icon too).
        rebuilt = subprocess.run(["wrestool", "-x", "--type=14", "--name=MAINICO", str(self.dir / "out.exe")],
                                 capture_output=True, check=True).stdout
        self.assertEqual(rebuilt[:len(images)], images)

        manifest = extracted(self.dir / "out.exe", 24, 1).decode()
        self.assertIn('level="requireAdministrator"', manifest)
        self.assertIn("permonitorv2", manifest)
        # One windowsSettings element holds both settings.
        self.assertEqual(manifest.count("<windowsSettings>"), 1)
        self.assertIn('<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8'
                      '</activeCodePage>', manifest)
        ElementTree.fromstring(manifest)
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn('processorArchitecture="X86"', manifest)

        version = extracted(self.dir / "out.exe", 16, 1)
        self.assertEqual(version[6:38].decode("utf-16-le"), "VS_VERSION_INFO\0")
        self.assertEqual(struct.unpack_from("<IIII", version, 40), (0xFEEF04BD, 0x10000, 0x20005, 0x10000))
        for text in ("Acme \u00dcber", "\u00a9 2026 Acme", "out.exe", "040904B0"):
            self.assertIn(text.encode("utf-16-le"), version)

        # inspect shows what Windows shows of the file.
        report = json.loads(subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                           capture_output=True, text=True).stdout)
        self.assertEqual(report["version"]["fileVersion"], "2.5.1.0")
        self.assertEqual(report["version"]["strings"]["ProductName"], "Acme \u00dcber")
        self.assertEqual(report["version"]["strings"]["LegalCopyright"], "\u00a9 2026 Acme")
        self.assertEqual(report["iconSizes"], [16, 32, 256])
        self.assertEqual(report["manifest"], {"activeCodePage": "UTF-8", "dpiAwareness": "permonitorv2,permonitor",
                                              "executionLevel": "requireAdministrator"})
        text = subprocess.run([*PACK_COMMAND, "inspect", str(self.dir / "out.exe")], capture_output=True,
                              text=True).stdout
        self.assertIn("version: file 2.5.1.0, product 2.5.1.0\n", text)
        self.assertIn("icon sizes: 16 32 256\n", text)
        self.assertIn("manifest: activeCodePage UTF-8; dpiAwareness permonitorv2,permonitor; executionLevel "
                      "requireAdministrator;\n", text)

        # Headers agree with the new section, and the block still follows it.
        fields = headers(self.dir / "out.exe")
        size, vma, _, offset = fields["rsrc"]
        self.assertEqual(fields["resourceDirectory"], (vma - 0x400000, size))
        self.assertEqual(fields["SizeOfImage"], -(-(vma - 0x400000 + size) // 0x1000) * 0x1000)
        self.assertEqual(fields["CheckSum"], pe_checksum(data))
        first, second = struct.unpack_from("<ii", data, 552)
        self.assertEqual(first + second, offset + first)
        self.assertEqual(first % 0x200, 0)
        _, _, end = parse_block(data)
        self.assertEqual(end, len(data))
        check = subprocess.run([*PACK_COMMAND, "check-stub", str(self.write("image.exe", data[:first + second]))],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr)

    def test_icon_from_the_command_line_and_the_stub_left_alone_without_one(self):
        self.write("app.ico", make_icon([(48, RED, False)]))
        self.built('mainClass = "a.Main"\n', "--icon", str(self.dir / "app.ico"))
        found = resources(self.dir / "out.exe")
        self.assertEqual(sorted(n for t, n in found if t == "3"), ["1"])
        self.assertNotIn(("16", "1"), found)
        self.assertEqual(extracted(self.dir / "out.exe", 24, 1), extracted(STUB, 24, 1))

    def test_product_version_defaults_to_the_file_version(self):
        self.built('[version]\nfileVersion = "7"\noriginalFilename = "setup.exe"\n')
        version = extracted(self.dir / "out.exe", 16, 1)
        self.assertEqual(struct.unpack_from("<IIII", version, 48), (0x70000, 0, 0x70000, 0))
        self.assertIn("setup.exe".encode("utf-16-le"), version)
        self.assertNotIn("out.exe".encode("utf-16-le"), version)

    def test_product_version_may_be_free_text_and_a_bad_file_version_is_one_error(self):
        for product, numbers in (("1.0.0-SNAPSHOT", (0x10000, 0)), ("v2", (0x70000, 0)), ("2026.1 beta", (2026 << 16 | 1, 0))):
            with self.subTest(product=product):
                self.built(f'[version]\nfileVersion = "7"\nproductVersion = "{product}"\n')
                version = extracted(self.dir / "out.exe", 16, 1)
                self.assertEqual(struct.unpack_from("<II", version, 56), numbers)
                self.assertIn(product.encode("utf-16-le"), version)
        result = self.pack('[version]\nfileVersion = "1.0.0-SNAPSHOT"\n')
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)

    def test_broken_icons_and_tables_are_refused_with_their_reason(self):
        good = make_icon([(32, RED, False), (256, BLUE, True)])
        cut = good[:-100]
        count_zero = good[:4] + b"\0\0"
        not_image = bytearray(good + b"GIF89a" + bytes(100))
        struct.pack_into("<II", not_image, 6 + 16 + 8, 106, len(good))  # the second entry: a GIF
        self.write("cut.ico", cut)
        self.write("none.ico", count_zero)
        self.write("garbage.ico", bytes(not_image))
        self.write("text.ico", b"GIF89a this is no icon")
        cases = [
            ('icon = "cut.ico"\n', ["cut.ico", "image #2 lies outside the file"]),
            ('icon = "none.ico"\n', ["holds no images"]),
            ('icon = "garbage.ico"\n', ["image #2 is neither a PNG image nor a bitmap"]),
            ('icon = "text.ico"\n', ["not an icon file"]),
            ('icon = "absent.ico"\n', ["absent.ico", "cannot open"]),
            ('icon = 3\n', ["'icon' must be a string"]),
            ('[version]\nproductName = "x"\n', ["needs 'fileVersion'"]),
            ('[version]\nfileVersion = "1.2.3.4.5"\n', ["'version.fileVersion' must be numbers such as \"1.2.3\""]),
            ('[version]\nfileVersion = "1.70000"\n', ["'version.fileVersion' must be numbers such as \"1.2.3\""]),
            ('[version]\nfileVersion = "1.0.0-SNAPSHOT"\n', ["may go in 'productVersion'"]),
            ('[version]\nfileVersion = "1"\ntrademark = "x"\n', ["unknown key 'version.trademark'"]),
            ('version = "1.0"\n', ["'version' must be a table"]),
            ('[manifest]\nexecutionLevel = "admin"\n', ["requireAdministrator"]),
            ('[manifest]\ndpiAwareness = true\n', ["'manifest.dpiAwareness' must be a string"]),
            ('[manifest]\nactiveCodePage = "1251"\n', ["'manifest.activeCodePage' can only be \"UTF-8\""]),
            ('[manifest]\nactiveCodepage = "UTF-8"\n', ["did you mean 'manifest.activeCodePage'?"]),
            ('[manifest]\nuiAccess = true\n', ["unknown key 'manifest.uiAccess'"]),
        ]
        for config, fragments in cases:
            with self.subTest(config=config):
                Refusals.assert_refused(self, config, *fragments)
        result = self.pack('mainClass = "a"\n', "--icon", str(self.dir / "text.ico"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("not an icon file", result.stderr)


class ListTables(PackTestCase):
    def test_tables_and_letters_give_the_same_entries(self):
        config = ('classPath = [{ jar = "lib/app.jar" }, { directory = "lib", required = false },\n'
                  '             { env = "APP_CP", required = true }, { path = "classes" }, "D0extra"]\n'
                  'searchList = [{ home = "jre" }, { registry = true }, { env = "JAVA_HOME" },\n'
                  '              { systemPath = true }, "EJDK_HOME"]\n')
        values = dict(parse_block(self.built(config))[0])
        self.assertEqual(values[121], b"A1lib/app.jar;S0lib;E1APP_CP;A1classes;D0extra")
        self.assertEqual(values[128], b"Ajre;Y;EJAVA_HOME;S;EJDK_HOME")

    def test_wrong_tables_name_line_and_column(self):
        cases = [
            ('classPath = [{ jar = "a.jar", env = "X" }]\n', ["quarn.toml:1:", "has both 'env' and 'jar'"]),
            ('classPath = [{ required = true }]\n', ["'classPath[0]' needs one of jar, path, directory, env"]),
            ('classPath = [{ jar = "a;b.jar" }]\n', ["'classPath[0].jar' must be a non-empty text without ';'"]),
            ('classPath = [{ jar = "a.jar", required = "yes" }]\n', ["'classPath[0].required' must be true"]),
            ('classPath = [{ file = "a.jar" }]\n', ["unknown key 'classPath[0].file'"]),
            ('searchList = ["Y", { registry = false }]\n', ["quarn.toml:1:33:", "'searchList[1].registry' can only be true"]),
            ('searchList = [{ home = 5 }]\n', ["'searchList[0].home' must be a string, not an integer"]),
            ('searchList = [{ jar = "x" }]\n', ["unknown key 'searchList[0].jar'"]),
            ('vmParameters = [{ jar = "x" }]\n', ["'vmParameters' must be a string"]),
        ]
        for config, fragments in cases:
            with self.subTest(config=config):
                Refusals.assert_refused(self, config, *fragments)


class Commands(PackTestCase):
    def test_init_writes_a_starter_that_builds_and_never_overwrites(self):
        target = self.dir / "starter.toml"
        result = subprocess.run([*PACK_COMMAND, "init", str(target)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        text = target.read_text()
        self.assertIn('architecture = "x64"', text)
        self.assertIn("userOptionsOverride = true", text)
        # The template's own hint, followed: the jar goes into the payload.
        self.assertIn('    # "build/myapp.jar",\n', text)
        target.write_text(text.replace('    # "build/myapp.jar",\n', '    "build/myapp.jar",\n'))
        self.write("build/myapp.jar", b"PK")
        build = subprocess.run([*PACK_COMMAND, "build", str(target), "-o", str(self.dir / "out.exe")],
                               capture_output=True, text=True)
        self.assertEqual(build.returncode, 0, build.stderr)
        data = (self.dir / "out.exe").read_bytes()
        self.assertEqual(build.stdout, "wrote %s: x64 launcher, %d bytes, 1 payload file\n"
                         % (self.dir / "out.exe", len(data)))
        values = dict(parse_block(data)[0])
        self.assertEqual(values[121], b"")  # the payload jar needs no class-path item
        self.assertEqual(values[2003], b"myapp.jar;")
        self.assertEqual(values[128], b"Ajre;Y;EJAVA_HOME;S")

        target.write_text("mine")
        again = subprocess.run([*PACK_COMMAND, "init", str(target)], capture_output=True, text=True)
        self.assertEqual(again.returncode, 1)
        self.assertIn("already exists", again.stderr)
        self.assertEqual(target.read_text(), "mine")

    def test_every_command_has_its_help(self):
        for args in (["help"], ["--help"], ["-h"]):
            result = subprocess.run([*PACK_COMMAND, *args], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, args)
            for command in ("init", "build", "inspect", "runtime", "check-stub", "help"):
                self.assertIn("quarn-pack " + command, result.stdout)
        for command, option in (("init", "overwrites"), ("build", "--architecture"), ("inspect", "--json"),
                                ("runtime", "--output"),
                                ("check-stub", "configuration block"), ("help", "COMMAND")):
            for args in (["help", command], [command, "--help"], [command, "-h"]):
                with self.subTest(args=args):
                    result = subprocess.run([*PACK_COMMAND, *args], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith("usage: quarn-pack " + command), result.stdout)
                    self.assertIn(option, result.stdout)
        result = subprocess.run([*PACK_COMMAND, "help", "frobnicate"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("no command frobnicate", result.stderr)

    def test_errors_say_what_to_do(self):
        png = b"\x89PNG\r\n\x1a\n" + bytes(40)
        self.write("app.png", png)
        self.write("utf16.toml", '\ufeffmainClass = "a.Main"\n'.encode("utf-16-le"))
        cases = [
            ('mainclass = "a.Main"\n', ["unknown key 'mainclass'; did you mean 'mainClass'?"]),
            ('mainClas = "a.Main"\n', ["did you mean 'mainClass'?"]),
            ('minimumVersoin = "11"\n', ["did you mean 'minimumVersion'?"]),
            ('[texts]\ntitel = "x"\n', ["unknown key 'texts.titel'; did you mean 'texts.title'?"]),
            ('[version]\nfileVersion = "1"\nprodcutName = "x"\n', ["did you mean 'version.productName'?"]),
            ('icon = "app.png"\n', ["a PNG image, not an icon file", ".ico"]),
        ]
        for config, fragments in cases:
            with self.subTest(config=config):
                Refusals.assert_refused(self, config, *fragments)
        far = self.pack('frobnicate = 1\n')
        self.assertNotIn("did you mean", far.stderr)
        result = subprocess.run([*PACK_COMMAND, "build", str(self.dir / "utf16.toml"), "-o", str(self.dir / "x.exe")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("save it as UTF-8", result.stderr)

    def test_version(self):
        result = subprocess.run([*PACK_COMMAND, "--version"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"^quarn-pack \d+\.\d+\.\d+\n$")


def last_section_end_fields(data):
    """The offsets of the last section header's raw size and raw offset."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    sections, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    last = pe + 24 + optional + 40 * (sections - 1)
    return last + 16, last + 20


class Architectures(PackTestCase):
    def test_x64_picks_the_64_bit_stub_and_its_block_follows_the_last_section(self):
        for extra, config in (([], 'architecture = "x64"\n'), (["--architecture", "x64"], "")):
            with self.subTest(extra=extra):
                data = self.built(config + 'mainClass = "a.Main"\n', *extra)
                stub = STUB64.read_bytes()
                self.assertEqual(without_checksum(data[:len(stub)]), without_checksum(stub))
                size_at, offset_at = last_section_end_fields(data)
                self.assertNotEqual((size_at, offset_at), (552, 556))  # the optional header is longer
                raw_size, raw_offset = struct.unpack_from("<II", data, size_at)
                self.assertEqual(raw_size + raw_offset, len(stub))
                self.assertEqual(struct.unpack_from("<I", data, len(stub))[0], 0xE8E413D5)
                info = json.loads(subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                                 capture_output=True, text=True, check=True).stdout)
                self.assertEqual((info["architecture"], info["blockStart"]), ("x64", len(stub)))
                self.assertIsNone(info["damage"])
        self.built('mainClass = "a.Main"\n')
        info = json.loads(subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                         capture_output=True, text=True, check=True).stdout)
        self.assertEqual((info["architecture"], info["blockStart"]), ("x86", STUB_SIZE))

    def test_resources_of_a_64_bit_launcher(self):
        self.write("app.ico", make_icon(THREE_SIZES))
        data = self.built('architecture = "x64"\nicon = "app.ico"\n[version]\nfileVersion = "1.0"\n'
                          '[manifest]\nexecutionLevel = "asInvoker"\n')
        manifest = extracted(self.dir / "out.exe", 24, 1).decode()
        self.assertIn('processorArchitecture="amd64"', manifest)
        self.assertNotIn('"X86"', manifest)
        size_at, offset_at = last_section_end_fields(data)
        end = sum(struct.unpack_from("<II", data, size_at))
        check = subprocess.run([*PACK_COMMAND, "check-stub", str(self.write("image64.exe", data[:end]))],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertIn("x64", check.stdout)
        self.assertEqual(struct.unpack_from("<I", data, end)[0], 0xE8E413D5)

    def test_wrong_architectures_are_refused(self):
        cases = [
            ('architecture = "arm64"\n', [], ["'architecture' must be \"x86\""]),
            ('architecture = 64\n', [], ["'architecture' must be a string"]),
            ("", ["--architecture", "x64", "--stub", str(STUB)], ["is for x86, not x64"]),
            ('architecture = "x86"\n', ["--stub", str(STUB64)], ["is for x64, not x86"]),
        ]
        for config, extra, fragments in cases:
            with self.subTest(config=config, extra=extra):
                Refusals.assert_refused(self, config, *fragments, extra=extra)
        result = self.pack("", "--architecture", "arm")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--architecture must be x86 or x64", result.stderr)


class BothGenerators(PackTestCase):
    def test_linux_and_windows_builds_write_the_same_bytes(self):
        self.write("app.ico", make_icon(THREE_SIZES))
        self.write("lib/app.jar", bytes(range(256)) * 40)
        self.write("readme.txt", b"")
        config = self.write("quarn.toml", (
            'mainClass = "\u0436\u0443\u043a.Main"\ncodePage = "windows-1251"\nicon = "app.ico"\n'
            'classPath = [{ jar = "app.jar" }, "S0lib"]\nsearchList = [{ registry = true }, { env = "APP_JAVA" }]\n'
            'payload = ["lib/app.jar", { path = "readme.txt", name = "\u0416.txt" }]\n'
            '[version]\nfileVersion = "1.2.3"\nproductName = "\u0416 product"\n'
            '[manifest]\nexecutionLevel = "asInvoker"\n[texts]\ntitle = "\u0416 \u00e9 \U0001F600"\n'))
        outputs = []
        for name, command in (("linux", [str(PACK)]),
                              ("windows", ["env", "QUARN_WINEARCH=win64", str(WINE_RUN), str(PACK_EXE)])):
            (self.dir / name).mkdir()
            result = subprocess.run([*command, "build", str(config), "-o", str(self.dir / name / "app.exe")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            outputs.append((self.dir / name / "app.exe").read_bytes())
        self.assertEqual(len(outputs[0]), len(outputs[1]))
        self.assertTrue(outputs[0] == outputs[1], "the two generators wrote different launchers")


STANDIN64 = STANDIN.parent.parent / "test-tools-x64" / "standin"
LONG_NAME = "lib/" + "x" * 120 + "/deep.bin"


def payload_files(data):
    """The payload of a launcher: its names and restored bytes."""
    narrow, _, at = parse_block(data)
    files = {}
    for name in dict(narrow)[2003].decode("cp1252").rstrip(";").split(";"):
        length, = struct.unpack_from("<i", data, at)
        files[name] = bytes(b ^ 0x88 for b in data[at + 4:at + 4 + length])
        at += 4 + length
    return files


class RuntimeKeys(PackTestCase):
    """'runtime' makes jre.tar.gz; the runtime store's key (155) follows the
    archive's digest unless 'keepRuntime = false'."""

    def runtime(self, root="runtime/jdk-17-jre", standin=STANDIN, library="server"):
        home = self.dir / root
        for name, data in (("bin/java.exe", (standin / "java.exe").read_bytes()),
                           ("bin/%s/jvm.dll" % library, (standin / "jvm.dll").read_bytes()),
                           ("lib/modules", bytes(range(256)) * 300), (LONG_NAME, b"deep"), ("conf/empty", b"")):
            self.write(root + "/" + name, data)
        (home / "legal").mkdir()
        return home

    def archive_of(self, data):
        narrow, _, _ = parse_block(data)
        archive = payload_files(data)["jre.tar.gz"]
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            members = {m.name: (tar.extractfile(m).read() if m.isfile() else None) for m in tar.getmembers()}
        tar_size = len(__import__("gzip").decompress(archive))
        return dict(narrow), archive, members, tar_size

    def test_the_streamed_archive_is_the_one_deflated_in_one_piece(self):
        # The archive is written entry by entry; its bytes are those of the
        # whole tar deflated at once (level 6, gzip header with an unknown
        # system), with a file larger than a piece of the stream.
        home = self.runtime()
        self.write("runtime/jdk-17-jre/lib/large", bytes(range(251)) * 20000 + b"tail")
        entries, archive, members, tar_size = self.archive_of(
            self.built('mainClass = "a.Main"\nruntime = "runtime/jdk-17-jre"\n'))
        tar = __import__("gzip").decompress(archive)
        self.assertEqual(members["jdk-17-jre/lib/large"], (home / "lib" / "large").read_bytes())
        deflater = zlib.compressobj(6, zlib.DEFLATED, -zlib.MAX_WBITS, 8)
        body = deflater.compress(tar) + deflater.flush()
        header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"
        self.assertEqual(archive, header + body + struct.pack("<II", zlib.crc32(tar), len(tar)))
        self.assertEqual(entries[155].decode(), hashlib.sha256(archive).hexdigest())

    def test_a_folder_a_zip_and_a_tar_gz_give_the_same_archive(self):
        home = self.runtime()
        with zipfile.ZipFile(self.dir / "vendor.zip", "w", zipfile.ZIP_DEFLATED) as z:
            for path in sorted(home.rglob("*")):
                z.write(path, path.relative_to(home.parent).as_posix())
        with zipfile.ZipFile(self.dir / "flat.zip", "w", zipfile.ZIP_STORED) as z:
            for path in sorted(p for p in home.rglob("*") if p.is_file()):
                z.write(path, path.relative_to(home).as_posix())
        shutil.make_archive(str(self.dir / "vendor"), "gztar", home.parent)
        self.write("app.jar", b"a")
        results = {}
        for source in ("runtime/jdk-17-jre", "vendor.zip", "vendor.tar.gz", "flat.zip"):
            with self.subTest(source=source):
                entries, archive, members, tar_size = self.archive_of(
                    self.built('mainClass = "a.Main"\npayload = ["app.jar"]\nruntime = "%s"\n' % source))
                top = "flat" if source == "flat.zip" else "jdk-17-jre"
                self.assertEqual(members[top + "/bin/java.exe"], (STANDIN / "java.exe").read_bytes())
                self.assertEqual(members[top + "/" + LONG_NAME], b"deep")
                self.assertEqual(members[top + "/conf/empty"], b"")
                self.assertTrue(all(name == top or name.startswith(top + "/") for name in members), members.keys())
                self.assertEqual(entries[2003], b"jre.tar.gz;app.jar;")
                self.assertEqual(entries[151], str(tar_size).encode())
                self.assertEqual(entries[155], hashlib.sha256(archive).hexdigest().encode())
                if top != "flat":
                    results[source] = archive
        # The same runtime gives the same bytes: its store entry stays.
        self.assertEqual(len(set(results.values())), 1)

    def test_the_store_key_follows_the_archive_and_keep_runtime(self):
        self.runtime()
        shipped = self.write("jre.tar.gz", b"any archive bytes")
        digest = "ab" * 32
        url = 'jreDownloadUrl = "http://example.invalid/jre.tar.gz"\n'
        for config, key in (
                ('payload = ["jre.tar.gz"]\n', hashlib.sha256(shipped.read_bytes()).hexdigest()),
                ('payload = ["jre.tar.gz"]\nkeepRuntime = false\n', None),
                (url + 'jreArchiveSha256 = "%s"\n' % digest.upper(), digest.upper()),
                (url, None),
                (url + 'jreArchiveSha256 = "%s"\nkeepRuntime = false\n' % digest, None),
                ('runtime = "runtime/jdk-17-jre"\nkeepRuntime = false\n', None),
                ('', None)):
            with self.subTest(config=config):
                entries = dict(parse_block(self.built(config))[0])
                self.assertEqual(entries.get(155), key.encode() if key else None)
        entries = dict(parse_block(self.built('runtime = "runtime/jdk-17-jre"\njreArchiveSize = 5\n'))[0])
        self.assertEqual(entries[151], b"5", "a size given in the file stays")

    def test_runtimes_that_cannot_serve_are_refused_in_one_line(self):
        self.runtime("x64/jdk", standin=STANDIN64)
        self.runtime("mixed/jdk")
        self.write("mixed/jdk/bin/client/jvm.dll", (STANDIN64 / "jvm.dll").read_bytes())
        self.write("nojava/jdk/bin/java", b"#!/bin/sh\n")
        self.write("two/a/bin/java.exe", (STANDIN / "java.exe").read_bytes())
        self.write("two/b/bin/java.exe", (STANDIN / "java.exe").read_bytes())
        self.write("notpe/jdk/bin/java.exe", b"MZ but nothing else")
        self.write("broken.zip", b"PK\x03\x04 cut short")
        self.write("jre.tar.gz", b"x")
        for config, extra, expected in (
                ('runtime = "x64/jdk"\n', (), "is for x64 but the launcher is x86"),
                ('runtime = "x64/jdk"\narchitecture = "x86"\n', (), "is for x64 (bin\\java.exe) but the launcher is x86"),
                ('runtime = "x64/jdk"\n', ("--architecture", "x86"), "is for x64 but the launcher is x86"),
                ('runtime = "mixed/jdk"\n', (), "mixes x86 and x64 programs (bin\\client\\jvm.dll)"),
                ('runtime = "nojava/jdk"\n', (), "has no bin\\java.exe"),
                ('runtime = "two"\n', (), "has no bin\\java.exe"),
                ('runtime = "notpe/jdk"\n', (), "bin\\java.exe is not a Windows program"),
                ('runtime = "broken.zip"\n', (), "not a zip archive"),
                ('runtime = "missing"\n', (), "is neither a folder nor a file"),
                ('runtime = "x64/jdk"\npayload = ["jre.tar.gz"]\n', (), "take 'jre.tar.gz' out of 'payload'"),
                ('keepRuntime = "yes"\n', (), "'keepRuntime' must be true or false")):
            with self.subTest(config=config, extra=extra):
                result = self.pack(config, *extra)
                self.assertEqual(result.returncode, 1)
                [line] = result.stderr.splitlines()
                self.assertIn(expected, line)
        # The same x64 runtime is what a 64-bit launcher takes.
        self.assertEqual(self.pack('runtime = "x64/jdk"\n', "--architecture", "x64").returncode, 0)

    def test_linux_and_windows_generators_make_the_same_runtime_archive(self):
        # zlib's own gzip header names the operating system it runs on: the
        # same runtime would get two digests and two store entries.
        self.runtime()
        archives = []
        for name, command in (("linux", [str(PACK)]),
                              ("windows", ["env", "QUARN_WINEARCH=win64", str(WINE_RUN), str(PACK_EXE)])):
            out = self.dir / (name + ".tar.gz")
            result = subprocess.run([*command, "runtime", str(self.dir / "runtime" / "jdk-17-jre"), "-o", str(out),
                                     "--architecture", "x86"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            archives.append(out.read_bytes())
        self.assertEqual(archives[0][:10], b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff",
                         "a fixed header: no name, no time, no operating system")
        self.assertTrue(archives[0] == archives[1], "the two generators wrote different archives")

    def test_links_and_names_that_leave_the_runtime_are_refused(self):
        home = self.runtime()
        elsewhere = self.write("elsewhere/secret.txt", b"the build machine's own file")
        (home / "lib" / "inside-link").symlink_to(home / "lib" / "modules")
        self.write("app.jar", b"a")
        entries, _, members, _ = self.archive_of(self.built('mainClass = "a.Main"\npayload = ["app.jar"]\nruntime = "runtime/jdk-17-jre"\n'))
        self.assertEqual(members["jdk-17-jre/lib/inside-link"], bytes(range(256)) * 300,
                         "a link inside the runtime is packed as the file it names")
        (home / "lib" / "inside-link").unlink()
        for name, make in (("secret.txt", lambda link: link.symlink_to(elsewhere)),
                           ("linked-folder", lambda link: link.symlink_to(elsewhere.parent, target_is_directory=True)),
                           ("own-folder", lambda link: link.symlink_to(home / "bin", target_is_directory=True))):
            with self.subTest(link=name):
                if name == "secret.txt" and PACK_COMMAND[0] != str(PACK):
                    continue  # Wine shows a host's link to a file as the file itself: no reparse point to see
                link = home / "lib" / name
                make(link)
                result = self.pack('payload = ["app.jar"]\nruntime = "runtime/jdk-17-jre"\n')
                link.unlink()
                self.assertEqual(result.returncode, 1)
                [line] = result.stderr.splitlines()
                # Named as the generator's system writes paths.
                self.assertRegex(line, r"the link \S*jdk-17-jre[/\\]lib[/\\]%s leads out" % name)
        for name in ("../evil.dll", "/etc/evil", "C:/Windows/evil.dll", "jdk/../../evil.dll"):
            with self.subTest(zip_entry=name):
                with zipfile.ZipFile(self.dir / "bad.zip", "w") as z:
                    z.writestr("jdk/bin/java.exe", (STANDIN / "java.exe").read_bytes())
                    z.writestr(name, b"x")
                result = self.pack('runtime = "bad.zip"\n')
                self.assertEqual(result.returncode, 1)
                [line] = result.stderr.splitlines()
                self.assertIn("zip entry %s leaves the runtime's folder" % name, line)

    def test_runtime_command_writes_the_archive_and_its_keys(self):
        self.runtime()
        out = self.dir / "jre.tar.gz"
        result = subprocess.run([*PACK_COMMAND, "runtime", str(self.dir / "runtime" / "jdk-17-jre"), "-o", str(out),
                                 "--architecture", "x86"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        archive = out.read_bytes()
        self.assertEqual(result.stdout.splitlines(), [
            "wrote %s: x86 runtime jdk-17-jre, %d bytes" % (out, len(archive)),
            "jreArchiveSize = %d" % len(__import__("gzip").decompress(archive)),
            'jreArchiveSha256 = "%s"' % hashlib.sha256(archive).hexdigest()])
        result = subprocess.run([*PACK_COMMAND, "runtime", str(self.dir / "runtime" / "jdk-17-jre"), "-o", str(out),
                                 "--architecture", "x64"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is for x86", result.stderr)


def subsystem(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, pe + 24 + 68)[0]


class ConsoleAndSingleInstance(PackTestCase):
    def test_console_launchers_for_both_architectures(self):
        for architecture, stub in (("x86", STUB), ("x64", STUB64)):
            with self.subTest(architecture=architecture):
                self.assertEqual(subsystem(stub.read_bytes()), 2)
                console_stub = DIST / stub.name.replace(".exe", "-console.exe")
                self.assertEqual(subsystem(console_stub.read_bytes()), 3)
                result = self.pack('console = true\narchitecture = "%s"\nmainClass = "a.Main"\n' % architecture)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(": %s console launcher, " % architecture, result.stdout)
                data = (self.dir / "out.exe").read_bytes()
                self.assertEqual(subsystem(data), 3)
                report = json.loads(subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                                   capture_output=True, text=True).stdout)
                self.assertEqual((report["architecture"], report["flavour"]), (architecture, "console"))
        # A window program by default, and the stub must be what the key says.
        self.assertEqual(subsystem(self.built('mainClass = "a.Main"\n')), 2)
        result = self.pack('console = true\n', "--stub", str(STUB))
        self.assertEqual(result.returncode, 1)
        [line] = result.stderr.splitlines()
        self.assertIn("quarn.toml:1:11: 'console = true' needs a console stub, but %s is a window program: "
                      "use quarn-stub-console.exe" % STUB, line)

    def test_single_instance_names_the_application(self):
        def instance_id(config):
            return dict(parse_block(self.built(config))[0]).get(156)
        first = instance_id('singleInstance = true\nmainClass = "a.Main"\napplicationName = "A"\n')
        self.assertRegex(first.decode(), r"^[0-9a-f]{16}$")
        self.assertEqual(instance_id('singleInstance = true\nmainClass = "a.Main"\napplicationName = "A"\n'), first)
        self.assertNotEqual(instance_id('singleInstance = true\nmainClass = "b.Main"\napplicationName = "A"\n'),
                            first)
        self.assertEqual(instance_id('singleInstance = "com.example.app-2"\n'), b"com.example.app-2")
        self.assertIsNone(instance_id('singleInstance = false\n'))
        self.assertIsNone(instance_id(''))
        for value in ('"has space"', '""', '"%s"' % ("x" * 65), '"\u0436"', "1"):
            with self.subTest(value=value):
                result = self.pack("singleInstance = %s\n" % value)
                self.assertEqual(result.returncode, 1)
                self.assertIn("'singleInstance' must be", result.stderr)
        self.built('singleInstance = "app"\n')
        out = subprocess.run([*PACK_COMMAND, "inspect", str(self.dir / "out.exe")], capture_output=True,
                             text=True).stdout
        self.assertIn("window program)\nsingle instance: app\n", out)


class FirstTries(PackTestCase):
    """What a new user types first, and what they are told."""

    def test_mistakes_get_sentences_that_say_what_to_do(self):
        cases = [
            (["biuld"], 2, "unknown command biuld; did you mean 'build'?"),
            (["inspcet"], 2, "did you mean 'inspect'?"),
            (["frobnicate"], 2, "unknown command frobnicate\n"),
            (["build", "-o"], 2, "-o needs a file name"),
            (["build", "--icon"], 2, "--icon needs a file name"),
            (["build", "--set"], 2, "--set needs KEY=VALUE"),
            (["build", "--property"], 2, "--property needs NAME=VALUE"),
            (["build", "--relative-to"], 2, "--relative-to needs a folder"),
            (["build", "--architecture"], 2, "--architecture needs x86 or x64"),
            (["build"], 2, "there is no quarn.toml in this folder (quarn-pack init writes one)"),
        ]
        for arguments, code, expected in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([*PACK_COMMAND, *arguments], capture_output=True, text=True, cwd=self.dir)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(expected, result.stderr.replace("\r\n", "\n"))

    def test_configuration_errors_say_what_to_do_in_the_order_of_their_lines(self):
        cases = [
            ('mainClass = "a.Main\n', ["quarn.toml:1:20: string not closed"]),
            ('mainClass = 5\nfoo = 1\nminimumVersion = 1.8\n',
             ["quarn.toml:1:13: 'mainClass' must be a string",
              "quarn.toml:2:7: unknown key 'foo'",
              "quarn.toml:3:18: 'minimumVersion' must be written as a string, such as \"1.8\""]),
        ]
        for config, expected in cases:
            with self.subTest(config=config):
                result = self.pack(config)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), len(expected), lines)
                for line, fragment in zip(lines, expected):
                    self.assertIn(fragment, line)
        # A whole number is the version it reads as.
        self.assertEqual(dict(parse_block(self.built('minimumVersion = 11\n'))[0])[126], b"11")

    def test_help_init_inspect_and_build_warnings(self):
        result = subprocess.run([*PACK_COMMAND, "help"], capture_output=True, text=True)
        commands = result.stdout.split("commands:\n", 1)[1].splitlines()
        self.assertEqual([line.split()[0] for line in commands],
                         ["init", "build", "inspect", "runtime", "check-stub", "help"])
        self.assertTrue(all(len(line.split(None, 1)[1]) > 20 for line in commands), commands)

        missing = self.dir / "no such folder" / "quarn.toml"
        result = subprocess.run([*PACK_COMMAND, "init", str(missing)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("does not exist; make it first", result.stderr)

        for name, content, expected in (("app.jar", b"PK\x03\x04 a jar", "it is not a Windows program"),
                                        ("stub.exe", STUB.read_bytes(), "it is a stub without a configuration block")):
            with self.subTest(inspect=name):
                result = subprocess.run([*PACK_COMMAND, "inspect", str(self.write(name, content))],
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertIn("is not a quarn launcher: " + expected, result.stderr)

        self.write("app.jar", b"a")
        for config, warnings in (('mainClass = "a.Main"\npayload = ["app.jar"]\n', []),
                                 ('', ["names no 'mainClass'", "the payload is empty"]),
                                 ('mainClass = "com.example.Main"\n',
                                  ["still the starter's com.example.Main", "the payload is empty"])):
            with self.subTest(config=config):
                result = self.pack(config)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), len(warnings), lines)
                for line, fragment in zip(lines, warnings):
                    self.assertTrue(line.startswith("quarn-pack: warning: ") and fragment in line, line)

    def test_build_without_a_file_takes_quarn_toml_here(self):
        self.write("quarn.toml", 'mainClass = "a.Main"\noutput = "here.exe"\n')
        result = subprocess.run([*PACK_COMMAND, "build"], capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue((self.dir / "here.exe").is_file())


class CommandLineRules(PackTestCase):
    def test_windows_rules_by_default_and_the_launchers_own_on_request(self):
        for config, value in (("", b"windows"), ('commandLine = "windows"\n', b"windows"),
                              ('commandLine = "launcher"\n', None)):
            with self.subTest(config=config):
                self.assertEqual(dict(parse_block(self.built(config))[0]).get(157), value)
        for bad in ('"posix"', "true"):
            with self.subTest(value=bad):
                result = self.pack("commandLine = %s\n" % bad)
                self.assertEqual(result.returncode, 1)
                [line] = result.stderr.splitlines()
                self.assertIn("'commandLine' must be \"windows\"", line)


class BuildToolOptions(PackTestCase):
    """What a build tool passes to 'build': --set, --default, --property,
    --payload."""

    def test_settings_defaults_properties_and_payload(self):
        self.write("app.jar", b"a")
        self.write("lib/dep.jar", b"d")
        self.write("extra.txt", b"e")
        self.write("quarn.toml", 'mainClass = "a.Main"\napplicationName = "${project.name} ${x}"\n'
                                 'payload = ["extra.txt"]\n[version]\nfileVersion = "${project.version}"\n')
        result = subprocess.run([*PACK_COMMAND, "build", str(self.dir / "quarn.toml"), "-o", str(self.dir / "out.exe"),
                                 "--property", "project.version=1.4.2", "--property", "project.name=Tool",
                                 "--set", 'mainClass="b.Main"', "--set", 'version.companyName="C"',
                                 "--default", 'mainClass="c.Main"', "--default", 'version.fileVersion="9.9"',
                                 "--default", 'executableType=2',
                                 "--payload", str(self.dir / "app.jar"), "--payload", str(self.dir / "lib/dep.jar")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        data = (self.dir / "out.exe").read_bytes()
        narrow = dict(parse_block(data)[0])
        self.assertEqual(narrow[122], b"b.Main", "--set wins over the file and --default")
        self.assertEqual(narrow[107], b"2", "--default fills a key the file lacks")
        self.assertEqual(narrow[2003], b"app.jar;dep.jar;extra.txt;", "--payload files first")
        self.assertEqual(list(payload_files(data).values()), [b"a", b"d", b"e"])
        texts = dict(parse_block(data)[1])
        self.assertEqual(texts[20013].decode("utf-16-le"), "Tool ${x}", "an unknown ${...} stays")
        info = subprocess.run([*PACK_COMMAND, "inspect", str(self.dir / "out.exe")], capture_output=True, text=True)
        self.assertEqual(info.returncode, 0)

    def test_properties_stay_the_text_they_were_in_every_string(self):
        # A description with quotes, a Windows folder with \\U, \\b and \\t in
        # it: pasted as they are, they broke the file or became control
        # characters.
        description = 'The "best" tool\\ever'
        folder = "C:\\Users\\bob\\tools\\build"
        self.write("quarn.toml", 'mainClass = "a.Main"\nvmParameters = "${project.description}"\n'
                                 "mainArguments = '${project.basedir}'\n"
                                 'installationDirectory = "${project.basedir} # not a comment"  # ${project.description}\n'
                                 '[texts]\ntitle = """${project.description}"""\n')
        result = subprocess.run([*PACK_COMMAND, "build", str(self.dir / "quarn.toml"), "-o", str(self.dir / "out.exe"),
                                 "--property", "project.description=" + description,
                                 "--property", "project.basedir=" + folder], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                           capture_output=True, text=True).stdout)
        keys = {e["name"]: e["text"] for e in report["entries"]}
        self.assertEqual(keys.get("vmParameters"), description)
        self.assertEqual(keys.get("mainArguments"), folder)
        self.assertEqual(keys.get("texts.title"), description)
        self.assertEqual(keys.get("installationDirectory"), folder + " # not a comment")
        # A literal string cannot hold a quote of its own kind.
        self.write("quarn.toml", "mainClass = '${x}'\n")
        result = subprocess.run([*PACK_COMMAND, "build", str(self.dir / "quarn.toml"), "-o", str(self.dir / "out.exe"),
                                 "--property", "x=it's"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the property x holds a quote or a line break", result.stderr)

    def test_an_argument_file_passes_every_character_as_it_stands(self):
        # What ProcessBuilder on Windows cannot pass: quotes inside a value,
        # a blank, a trailing backslash.
        self.write("my app/app.jar", b"a")
        self.write("quarn.toml", 'payload = []\nmainArguments = "${dir}"\n')
        arguments = [str(self.dir / "quarn.toml"), "-o", str(self.dir / "out.exe"),
                     "--set", 'mainClass="a.Main"', "--set", 'version.fileVersion="1.0.0.0"',
                     "--set", 'texts.title="Tool \\"Pro\\" Edition"',
                     "--property", "dir=C:\\Program Files\\Tool\\",
                     "--payload", str(self.dir / "my app" / "app.jar")]
        self.write("build.args", "\r\n".join(arguments) + "\r\n")
        result = subprocess.run([*PACK_COMMAND, "build", "@" + str(self.dir / "build.args")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(subprocess.run([*PACK_COMMAND, "inspect", "--json", str(self.dir / "out.exe")],
                                           capture_output=True, text=True).stdout)
        keys = {e["name"]: e["text"] for e in report["entries"]}
        self.assertEqual(keys["mainClass"], "a.Main")
        self.assertEqual(keys["texts.title"], 'Tool "Pro" Edition')
        self.assertEqual(keys["mainArguments"], "C:\\Program Files\\Tool\\")
        self.assertEqual([p["name"] for p in report["payload"]], ["app.jar"])
        result = subprocess.run([*PACK_COMMAND, "build", "@" + str(self.dir / "none.args")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("argument file", result.stderr)

    def test_relative_paths_start_from_the_given_folder(self):
        self.write("project/app.jar", b"a")
        config = self.write("generated/quarn.toml", 'mainClass = "a.Main"\npayload = ["app.jar"]\n')
        command = [*PACK_COMMAND, "build", str(config), "-o", str(self.dir / "out.exe")]
        self.assertIn("does not exist", subprocess.run(command, capture_output=True, text=True).stderr)
        result = subprocess.run(command + ["--relative-to", str(self.dir / "project")], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(payload_files((self.dir / "out.exe").read_bytes()), {"app.jar": b"a"})

    def test_bad_settings_are_named(self):
        self.write("app.jar", b"a")
        for extra, expected in ((["--set", "mainClass="], "--set mainClass=: "),
                                (["--set", "mainClass"], "--set mainClass: KEY=VALUE expected"),
                                (["--set", "mainClass=5"], "--set mainClass=5: 'mainClass' must be a string"),
                                (["--default", "x=[1,"], "--default x=[1,: "),
                                (["--payload", str(self.dir / "none.jar")], "none.jar' does not exist"),
                                (["--payload", str(self.dir / "app.jar"), "--set", 'payload=["app.jar"]'],
                                 "clashes with 'app.jar'"),
                                (["--property", "=x"], "--property needs NAME=VALUE"),
                                (["--set", "foo=1"], "--set foo=1: unknown key 'foo'"),
                                (["--settings-origin", "<keys>", "--set", "foo=1"], "<keys> (foo): unknown key 'foo'")):
            with self.subTest(extra=extra):
                result = self.pack("", *extra)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(expected, result.stderr)


class CheckStub(PackTestCase):
    def test_shipped_stubs_pass(self):
        for stub, kind in ((STUB, "x86"), (STUB64, "x64")):
            result = subprocess.run([*PACK_COMMAND, "check-stub", str(stub)], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(kind, result.stdout)

    def test_stub_with_bytes_behind_the_image_fails(self):
        path = self.write("bad.exe", STUB.read_bytes() + b"tail")
        result = subprocess.run([*PACK_COMMAND, "check-stub", str(path)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("something follows the image", result.stderr)

    def test_malformed_headers_give_one_line_and_exit_code_1(self):
        good = STUB.read_bytes()

        def patched(offset, fmt, value):
            data = bytearray(good)
            struct.pack_into(fmt, data, offset, value)
            return bytes(data)

        pe = struct.unpack_from("<I", good, 0x3C)[0]
        cases = [
            ("header offset near 2^32", patched(0x3C, "<I", 0xFFFFFFF0)),
            ("header offset 2^32 - 1", patched(0x3C, "<I", 0xFFFFFFFF)),
            ("header offset past the end", patched(0x3C, "<I", len(good))),
            ("many sections", patched(pe + 6, "<H", 0xFFFF)),
            ("huge optional header", patched(pe + 20, "<H", 0xFFFF)),
            ("cut inside the headers", good[:600]),
            ("no MZ", b"XY" + good[2:]),
            ("empty", b""),
        ]
        for name, content in cases:
            with self.subTest(stub=name):
                path = self.write("malformed.exe", content)
                for command in (["check-stub", str(path)],
                                ["build", str(self.write("c.toml", b'mainClass = "A"\n')), "--stub", str(path),
                                 "-o", str(self.dir / "out.exe")]):
                    result = subprocess.run([*PACK_COMMAND, *command], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1, (command, result.stderr))
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    self.assertNotIn("terminate", result.stderr)


if __name__ == "__main__":
    unittest.main()
