"""quarn-pack on the host: what it writes, what it refuses, and inspect."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from quarn_harness import PACK, STUB  # noqa: E402

STUB_SIZE = STUB.stat().st_size


def parse_block(data):
    """Narrow and wide entries of a launcher, in file order, and the offset
    behind them."""
    first, second = struct.unpack_from("<ii", data, 552)
    at = first + second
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
        return subprocess.run([str(PACK), "build", str(config_path), "-o", str(self.dir / output), *extra],
                              capture_output=True, text=True)

    def built(self, config, *extra):
        result = self.pack(config, *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        return (self.dir / "out.exe").read_bytes()


class Build(PackTestCase):
    def test_block_follows_the_stub_byte_exact(self):
        data = self.built('mainClass = "a.Main"\nexecutableType = 1\n')
        self.assertEqual(data[:STUB_SIZE], STUB.read_bytes())
        narrow, wide, end = parse_block(data)
        self.assertEqual(end, len(data))
        self.assertIn((122, b"a.Main"), narrow)
        self.assertIn((107, b"1"), narrow)

    def test_every_text_has_its_default(self):
        narrow, wide, _ = parse_block(self.built(""))
        narrow_ids = {i for i, _ in narrow}
        wide_ids = {i for i, _ in wide}
        self.assertTrue(set(range(1000, 1012)) <= narrow_ids)
        self.assertEqual(set(range(20001, 20015)), wide_ids)
        self.assertEqual(dict(narrow)[1000], b"Error")
        self.assertEqual(dict(narrow)[1001],
                         b"No JVM could be found on your system.\r\nPlease define QUARN_JAVA_HOME\r\n"
                         b"to point to an installed JDK or JRE.")
        self.assertEqual(dict(narrow)[1006], b"File or directory %FILE_NAME% not found or empty\r\n")
        texts = {i: t.decode("utf-16-le") for i, t in wide}
        self.assertEqual(texts[20013], "ostraline Wizard")
        self.assertEqual(texts[20004], 'Please choose the file "java.exe" of the JRE.')
        self.assertEqual(texts[20014], 'The Java(TM) VM could not be started. Please restart\n'
                                       'the installation.You may use the parameter "/manual"\n'
                                       'to download or manually select a different VM.')
        self.assertEqual(texts[20008], "%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s")
        self.assertNotIn(107, narrow_ids)

    def test_application_name_composes_the_texts_that_name_it(self):
        _, wide, _ = parse_block(self.built('applicationName = "Acme"\n'))
        texts = {i: t.decode("utf-16-le") for i, t in wide}
        self.assertEqual(texts[20013], "Acme Wizard")
        self.assertTrue(texts[20005].startswith("The Acme wizard could not find"))
        self.assertIn("Acme", texts[20007])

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
                  '[raw.narrow]\n"101" = "splash"\n"1005" = "raw wins"\n"-7" = 3\n'
                  '[raw.wide]\n"1005" = "wide"\n')
        narrow, wide, _ = parse_block(self.built(config))
        values = dict(narrow)  # the last value of an id, as the launcher reads it
        self.assertEqual(values[121], b"A1lib/a.jar;D0lib")
        self.assertEqual(values[128], b"R;E;S")
        self.assertEqual(values[125], b"1")
        self.assertEqual(values[101], b"splash")
        self.assertEqual(values[-7], b"3")
        self.assertEqual(values[1005], b"raw wins")
        self.assertEqual([t for i, t in narrow if i == 1005], [b"The JVM could not be started.", b"raw wins"])
        self.assertEqual(dict(wide)[1005], "wide".encode("utf-16-le"))

    def test_payload_is_scrambled_and_listed(self):
        self.write("lib/app.jar", bytes([0x00, 0x88, 0x41, 0xFF]))
        self.write("empty.txt", b"")
        data = self.built('payload = ["lib/app.jar", { path = "empty.txt", name = "renamed.txt" }]\n')
        narrow, _, at = parse_block(data)
        self.assertEqual(dict(narrow)[2002], b"2")
        self.assertEqual(dict(narrow)[2003], b"app.jar;renamed.txt;")
        self.assertEqual(data[at:], struct.pack("<i", 4) + bytes([0x88, 0x00, 0xC9, 0x77]) + struct.pack("<i", 0))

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
        ]
        for config, fragments in cases:
            with self.subTest(config=config):
                self.assert_refused(config, *fragments)

    def test_several_errors_are_reported_at_once(self):
        result = self.pack('mainClass = 1\nmaximumVersion = 2\n')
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
        result = subprocess.run([str(PACK), "build", str(self.dir / "none.toml"), "-o", "x"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("configuration file not found", result.stderr)
        result = subprocess.run([str(PACK), "frobnicate"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage", result.stderr)


class Inspect(PackTestCase):
    def inspect(self, path, *extra):
        return subprocess.run([str(PACK), "inspect", str(path), *extra], capture_output=True, text=True)

    def test_round_trip_as_json(self):
        self.write("app.jar", b"x" * 10)
        self.built('mainClass = "caf\u00e9.Main"\npayload = ["app.jar"]\n[texts]\ntitle = "\u0416"\n'
                   '[raw.narrow]\n"122" = "b.Main"\n')
        result = self.inspect(self.dir / "out.exe", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        info = json.loads(result.stdout)
        self.assertEqual(info["blockStart"], STUB_SIZE)
        entries = [(e["map"], e["id"], e["text"]) for e in info["entries"]]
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
        self.assertIn("narrow 122  a.Main", result.stdout)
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


class CheckStub(PackTestCase):
    def test_shipped_stub_passes(self):
        result = subprocess.run([str(PACK), "check-stub", str(STUB)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_stub_with_bytes_behind_the_image_fails(self):
        path = self.write("bad.exe", STUB.read_bytes() + b"tail")
        result = subprocess.run([str(PACK), "check-stub", str(path)], capture_output=True, text=True)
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
                    result = subprocess.run([str(PACK), *command], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1, (command, result.stderr))
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    self.assertNotIn("terminate", result.stderr)


if __name__ == "__main__":
    unittest.main()
