"""Shared helpers of the end-to-end tests: build launchers with quarn-pack
and run them under Wine through the qtool driver, as a user would."""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zlib
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DIST = Path(os.environ.get("QUARN_DIST_DIR", ROOT / "dist"))
PACK = DIST / "quarn-pack"
PACK_EXE = DIST / "quarn-pack.exe"
WINE_RUN = ROOT / "tests" / "harness" / "wine-run"

# The launcher flavour under test: QUARN_FLAVOUR=x86 (the default) runs the
# 32-bit stub and test programs in a 32-bit prefix, x64 the 64-bit ones in
# a 64-bit prefix. The same tests run for both.
FLAVOUR = os.environ.get("QUARN_FLAVOUR", "x86")
X64 = FLAVOUR == "x64"
STUB = DIST / ("quarn-stub64.exe" if X64 else "quarn-stub.exe")
TOOLS = DIST / ("test-tools-x64" if X64 else "test-tools")
QTOOL = TOOLS / "qtool.exe"
WORK = Path(os.environ["QUARN_WORK_DIR"]) if os.environ.get("QUARN_WORK_DIR") else \
    ROOT / "build" / ("e2e-work-x64" if X64 else "e2e-work")
if X64:
    os.environ["QUARN_WINEARCH"] = "win64"
# As tests/harness/wine-run picks it: a 64-bit prefix lies beside a given
# QUARN_WINEPREFIX unless QUARN_WINEPREFIX64 names one.
if X64:
    WINE_PREFIX = Path(os.environ.get("QUARN_WINEPREFIX64") or
                       (os.environ["QUARN_WINEPREFIX"] + "-x64" if os.environ.get("QUARN_WINEPREFIX")
                        else ROOT / "build" / "wineprefix64"))
else:
    WINE_PREFIX = Path(os.environ.get("QUARN_WINEPREFIX") or ROOT / "build" / "wineprefix")

PENDING_KEY = "SOFTWARE\\veltrano-labs\\quarn\\temp\\"
VERSION_CACHE_KEY = "SOFTWARE\\veltrano-labs\\quarn\\jvms\\"
STANDIN = TOOLS / "standin"
# How the tests start the generator: the host build, or with
# QUARN_PACK_FLAVOUR=windows the Windows build under Wine.
PACK_COMMAND = (["env", "QUARN_WINEARCH=win64", str(ROOT / "tests" / "harness" / "wine-pack"), str(PACK_EXE)]
                if os.environ.get("QUARN_PACK_FLAVOUR") == "windows" else [str(PACK)])


# The default texts of a launcher whose configuration names no application,
# no bounds and no texts.
NO_JVM = ("No suitable Java could be found on this computer:\r\n"
          "This application needs a Java runtime.\r\nPlease install it.")
CHOICE_DOWNLOAD = ("This application needs a Java runtime, and none was found on this computer. "
                   "You can locate or download one.")
CHOICE_LOCATE = "This application needs a Java runtime, and none was found on this computer. Please locate one."
NO_WINDOW = ("The Java VM could not be started. Please start\n"
             "this application again. You may use the parameter \"/manual\"\n"
             "to download or select a different Java.")
DOWNLOAD_FAILED = ("Error downloading the Java runtime.\n"
                   "Please check your internet connection and start this application again.")
WININET_MISSING = ("Cannot initialize wininet.dll, the internet component of Windows.\n"
                   "It is missing or damaged on this computer.")
INTERNAL = "An internal error occurred (error code: %ERROR_CODE%)"
NOT_A_PROGRAM = "It did not report a Java version: it is damaged, or not a Java program."
REFUSED_PREFIX = "This Java cannot run this application:\n"


def refused(java_exe, reason):
    """The message of a Java the user gave that cannot run the application."""
    return REFUSED_PREFIX + java_exe + "\n\n" + reason


def standin_vm(home, version_output, library="client", javaw=False):
    """A stand-in VM home: bin\\java.exe printing `version_output` to standard
    error, and the VM library in bin\\<library>."""
    home = Path(home)
    binary = home / "bin"
    binary.mkdir(parents=True, exist_ok=True)
    shutil.copy(STANDIN / "java.exe", binary / "java.exe")
    if javaw:
        shutil.copy(STANDIN / "java.exe", binary / "javaw.exe")
    (binary / "standin-output.bin").write_bytes(version_output)
    if library:
        (binary / library).mkdir(exist_ok=True)
        shutil.copy(STANDIN / "jvm.dll", binary / library / "jvm.dll")
    return home


# A stand-in VM that is found and loaded, but whose JNI_CreateJavaVM fails:
# a launch with it ends with message 1005 and the reason (NOT_CREATED).
# Every run gets its home in QUARN_TEST_VM; a configuration that searches
# that variable (FAILING_VM) reaches a message after the VM search instead
# of the choice dialog.
# What message 1005 adds for it.
NOT_CREATED_DETAIL = "\r\n\r\nJNI_CreateJavaVM: JNI_ERR (-1): unknown error"
NOT_CREATED = "The JVM could not be started." + NOT_CREATED_DETAIL
FAILING_VM = 'searchList = "EQUARN_TEST_VM"\n'
FAILING_VM_ENTRY = (128, b"EQUARN_TEST_VM")


def failing_vm_home():
    home = WORK / ("failing-vm-%d" % os.getpid())
    if not (home / "bin" / "client" / "jvm-behaviour.txt").exists():
        standin_vm(home, b'java version "1.8.0_392"\r\n', javaw=True)
        standin_behaviour(home, "fail-create")
    return home


def standin_behaviour(home, *words, library="client"):
    (Path(home) / "bin" / library / "jvm-behaviour.txt").write_text("".join(w + "\n" for w in words))


def standin_calls(home, library="client"):
    """The calls the stand-in jvm.dll recorded, one text a call."""
    log = Path(home) / "bin" / library / "jvm-calls.log"
    return log.read_bytes().decode("utf-8").splitlines() if log.exists() else []


def standin_options(home, library="client"):
    """The VM options the stand-in was given, without the crash-report
    option every launch adds (-XX:ErrorFile, which test_failures checks)."""
    return [c[len("option "):] for c in standin_calls(home, library)
            if c.startswith("option ") and not c.startswith("option -XX:ErrorFile=")]


def standin_runs(home):
    log = Path(home) / "bin" / "standin-runs.log"
    return len(log.read_text().splitlines()) if log.exists() else 0


def standin_loaded(home, library="client"):
    log = Path(home) / "bin" / library / "jvm-loaded.log"
    return len(log.read_text().splitlines()) if log.exists() else 0


def winpath(path):
    """The Wine path of a Linux path (the Linux root is drive Z:)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def pack(config_text, directory, name="launcher.exe", extra=()):
    """Runs `quarn-pack build` on a configuration text; returns the result."""
    config = Path(directory) / (Path(name).stem + ".toml")
    config.write_text(config_text, encoding="utf-8")
    output = Path(directory) / name
    architecture = ["--architecture", "x64"] if X64 else []
    return subprocess.run([*PACK_COMMAND, "build", str(config), "-o", str(output), *architecture, *extra],
                          capture_output=True, text=True)


def build(config_text, directory, name="launcher.exe"):
    result = pack(config_text, directory, name)
    if result.returncode != 0:
        raise AssertionError("quarn-pack failed: " + result.stderr)
    return Path(directory) / name


def inspect(launcher):
    result = subprocess.run([*PACK_COMMAND, "inspect", "--json", str(launcher)],
                            capture_output=True, text=True)
    return result.returncode, json.loads(result.stdout), result.stderr


def _png(size, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def _bitmap(size, rgb):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes((rgb[2], rgb[1], rgb[0], 255)) * (size * size)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    return header + pixels + mask


def make_icon(images):
    """An .ico file of (size, (r, g, b), png) images, each one solid colour."""
    data = [_png(size, rgb) if png else _bitmap(size, rgb) for size, rgb, png in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, _, png), image in zip(images, data):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(data)


def block(narrow=(), wide=()):
    """A configuration block from (id, bytes) pairs."""
    out = struct.pack("<Ii", 0xE8E413D5, len(narrow))
    for ident, data in narrow:
        out += struct.pack("<ii", ident, len(data)) + data
    out += struct.pack("<i", len(wide))
    for ident, data in wide:
        out += struct.pack("<ii", ident, len(data)) + data
    return out


def raw_launcher(path, block_bytes):
    """The stub with hand-made bytes behind it."""
    Path(path).write_bytes(STUB.read_bytes() + block_bytes)
    os.chmod(path, 0o755)
    return Path(path)


@dataclass
class Window:
    kind: str
    cls: str
    title: str
    owner_class: str
    controls: list

    def control(self, ident):
        return next((c for c in self.controls if c["id"] == ident), None)

    def text(self):
        """The message of a message box: its longest static text."""
        statics = [c["text"] for c in self.controls if c["class"].lower() == "static"]
        return max(statics, key=len) if statics else ""


@dataclass
class Run:
    exit_code: int
    timed_out: bool
    stdout: bytes
    stderr: bytes
    windows: list = field(default_factory=list)
    temp_snapshot: dict = None
    progress_hidden: bool = False
    progress_trail: list = field(default_factory=list)

    def boxes(self):
        return [w for w in self.windows if w.kind == "messagebox"]

    def progress(self):
        return next((w for w in self.windows if w.kind == "progress"), None)

    def choice(self):
        return next((w for w in self.windows if w.kind == "choice"), None)

    def open_file_dialogs(self):
        return [w for w in self.windows if w.kind == "openfile"]

    def stderr_lines(self):
        """Standard error (UTF-8) as lines, without their CR LF (a configured
        text that ends in CR LF gives CR CR LF)."""
        return [line.rstrip("\r") for line in self.stderr.decode("utf-8").split("\n")]


def japanese_locale():
    """The Unix environment under which Wine gives its programs the ANSI
    code page 932, as on a Japanese Windows: the host's ja_JP.UTF-8 locale,
    compiled into the build folder once."""
    root = ROOT / "build" / "locale"
    if not (root / "ja_JP.UTF-8").is_dir():
        root.mkdir(parents=True, exist_ok=True)
        staging = Path(tempfile.mkdtemp(dir=root))
        subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", str(staging / "ja_JP.UTF-8")], check=True,
                       capture_output=True)
        try:
            (staging / "ja_JP.UTF-8").rename(root / "ja_JP.UTF-8")
        except OSError:
            pass  # another test made it meanwhile
        shutil.rmtree(staging, ignore_errors=True)
    return {"QUARN_LOCALE": "ja_JP.UTF-8", "LOCPATH": str(root)}


def run(launcher, args=(), command_line=None, boxes="ok", progress="none", after_box="none",
        timeout_ms=20000, cwd=None, env=None, snapshot_temp=False, progress_delay_ms=0, progress_when=None,
        choice=(), open_file=(), dll_overrides=None, stdin=None, locale=None, console_input=False):
    """Runs a launcher under qtool. `choice` lists the actions taken in the
    choice dialog in turn, `open_file` the answers to the open-file dialogs
    (a path typed and opened, or "cancel"); `dll_overrides` adds to Wine's
    library load order; `locale` is the Unix environment of another code
    page (japanese_locale()); `console_input` gives the program an
    interactive console as its standard input."""
    command = [str(WINE_RUN), str(QTOOL), "run", "--boxes", boxes, "--progress", progress,
               "--after-box", after_box, "--timeout", str(timeout_ms),
               "--progress-delay", str(progress_delay_ms)]
    for action in choice:
        command += ["--choice", action]
    for answer in open_file:
        command += ["--open-file", answer]
    environment = {"QUARN_TEST_VM": winpath(failing_vm_home())}
    if _local_app_data is not None:
        environment["LOCALAPPDATA"] = winpath(_local_app_data)
    environment.update(env or {})
    for name, value in environment.items():
        command += ["--env", "%s=%s" % (name, value)]
    if progress_when is not None:
        path, text = progress_when
        command += ["--progress-when", "%s=%s" % (winpath(path), text)]
    if snapshot_temp:
        command.append("--snapshot-temp")
    if stdin is not None:
        command += ["--stdin", stdin]
    if console_input:
        command += ["--console-input", "yes"]
    if command_line is not None:
        command += ["--command-line", command_line]
    if cwd is not None:
        command += ["--cwd", winpath(cwd)]
    command += ["--", winpath(launcher), *args]
    # Now and then, on a loaded machine, Wine cannot create a process at
    # all (qtool's CreateProcess fails before the launcher runs a single
    # instruction, or Wine cannot start qtool itself): such a start is tried
    # again, after a pause that grows, four times at most.
    for attempt in range(4):
        time.sleep(attempt)
        wine_env = dict(locale or {}, **({"QUARN_DLL_OVERRIDES": dll_overrides} if dll_overrides else {}))
        code, out, err = _run_wine(command, timeout_ms / 1000 + 60, wine_env or None)
        if not (code == 1 and _wine_start_failed(out)):
            break
    if code != 0:
        raise AssertionError("qtool failed (%d): %s %s" % (code, out, err))
    data = json.loads(out.decode("utf-8"))
    windows = [Window(w["kind"], w["class"], w["title"], w.get("ownerClass", ""), w["controls"])
               for w in data["windows"]]
    return Run(data["exitCode"], data["timedOut"], data["stdout"].encode("latin-1"),
               data["stderr"].encode("latin-1"), windows, data["tempSnapshot"], data["progressHidden"],
               data["progressTrail"])


def _run_wine(command, timeout, extra_env=None):
    """Runs a Wine program with its output in files: Wine's processes can
    hold an output pipe open for a while after they have ended, so waiting
    for the end of a pipe would cost time."""
    # The launchers read JDK_JAVA_OPTIONS as java does: a value of the
    # machine running the tests stays out.
    environment = {name: value for name, value in os.environ.items() if name != "JDK_JAVA_OPTIONS"}
    environment.update(extra_env or {})
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=timeout, env=environment).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def _wine_start_failed(out):
    """qtool's own report of a program it could not start, or Wine's of qtool."""
    return (out.startswith(b'{"error":"cannot start program') or
            out.startswith(b"Application could not be started"))


def qtool(*args):
    for attempt in range(4):
        time.sleep(attempt)
        code, out, err = _run_wine([str(WINE_RUN), str(QTOOL), *args], 60)
        if not (code == 1 and _wine_start_failed(out)):
            break
    if code != 0:
        raise AssertionError("qtool %s failed: %s" % (args, err))
    return out


def reg_get(key, value):
    """The raw bytes of an HKCU value, or None."""
    data = json.loads(qtool("reg-get", key, value).decode("utf-8"))
    return data["data"].encode("latin-1") if data["exists"] else None


def reg_key_exists(key):
    """Whether a key exists (below HKLM when it starts with HKLM\\)."""
    return json.loads(qtool("reg-get", key, "").decode("utf-8"))["keyExists"]


def reg_delete(key):
    qtool("reg-delete", key)


def reg_subkeys(key):
    """The names of the subkeys of an HKCU key, lower case, as `reg query`
    lists them."""
    code, out, _ = _run_wine([str(WINE_RUN), "reg", "query", "HKCU\\" + key.rstrip("\\")], 60)
    prefix = ("HKEY_CURRENT_USER\\" + key).lower()
    return [line.strip().lower()[len(prefix):] for line in out.decode("utf-8", "replace").splitlines()
            if line.strip().lower().startswith(prefix) and len(line.strip()) > len(prefix)] if code == 0 else []


def cache_key(path):
    """The version cache key of a java.exe given as a Linux path."""
    return VERSION_CACHE_KEY + winpath(path).lower().replace("\\", "/")


def wine_temp_dir():
    """The user's temporary directory of the test prefix, as a Linux path."""
    users = WINE_PREFIX / "drive_c" / "users"
    for user in sorted(users.iterdir()):
        if (user / "Temp").is_dir() and user.name != "Public":
            return user / "Temp"
    raise AssertionError("no Temp directory in " + str(users))


def payload_dirs():
    """Names of the payload directories now in the temporary directory."""
    return {p.name for p in wine_temp_dir().glob("qrn*.tmp_dir*")}


# The user's local application data folder of the running test: each test
# gets a runtime store of its own.
_local_app_data = None


def runtime_store(local_app_data=None):
    """The runtime store's folder below a local application data folder
    (the running test's by default), as a Linux path."""
    return Path(local_app_data or _local_app_data) / "veltrano-labs" / "quarn" / "runtimes"


class LauncherTestCase(unittest.TestCase):
    """A test case with its own scratch directory and runtime store."""

    def setUp(self):
        global _local_app_data
        WORK.mkdir(parents=True, exist_ok=True)
        self.dir = Path(tempfile.mkdtemp(prefix=self.id().split(".")[-1] + "-", dir=WORK))
        self.payload_dirs_before = payload_dirs()
        _local_app_data = self.dir / "LocalAppData"
        _local_app_data.mkdir()

    def tearDown(self):
        global _local_app_data
        _local_app_data = None
        # A launcher that ends after a fatal message leaves its payload
        # directory behind (recorded as a pending deletion).
        for name in payload_dirs() - self.payload_dirs_before:
            shutil.rmtree(wine_temp_dir() / name, ignore_errors=True)
        shutil.rmtree(self.dir, ignore_errors=True)
