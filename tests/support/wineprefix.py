#!/usr/bin/env python3
"""Wine prefixes for the tests of the Windows build.

Making a prefix (wineboot) takes about half a minute, so the build makes one
template and every test gets a clone of its own (tests/wine/wine-run --clone).

    wineprefix.py prepare TEMPLATE       make the template (the build does this)
"""

import hashlib
import os
import shutil
import ssl
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Runs a Windows program, or a Wine tool such as wineboot, under the Wine that
# TESSMOOR_WINE_ARCH names (win32 or win64), by whichever route this machine has.
WINE = os.path.join(HERE, "..", "wine", "wine-run")
# The wineserver that every route uses, as wine-run names it.
WINESERVER = subprocess.run([WINE, "--wineserver"], check=True, capture_output=True, text=True).stdout.strip()
WINE_FONTS = "/usr/share/wine/fonts"  # fonts-wine
CJK_FACE = "WenQuanYi Micro Hei"  # fonts-wqy-microhei
CJK_FILE = "wqy-microhei.ttc"

# Wine finds no CJK face by itself. The window's labels ask for "微软雅黑"
# (Microsoft YaHei); Wine's UI font (Tahoma and its aliases), used for the
# title and the buttons, falls back to the CJK face through font linking.
REPLACED_FACES = ["微软雅黑", "Microsoft YaHei", "SimSun", "宋体"]
LINKED_FACES = ["Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Segoe UI"]


def wine_env(prefix, **extra):
    """The environment for Wine programs in prefix, quiet; wine-run adds the rest (no Mono or Gecko installers)."""
    env = dict(os.environ, WINEPREFIX=os.path.abspath(prefix), WINEDEBUG="-all")
    env.update(extra)
    return env


def _reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _reg_multi_sz(items):
    data = ("\0".join(items) + "\0\0").encode("utf-16-le")
    return "hex(7):" + ",".join(f"{b:02x}" for b in data)


def registry_text():
    lines = ["Windows Registry Editor Version 5.00", "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    lines += [f"{_reg_string(face)}={_reg_string(CJK_FACE)}" for face in REPLACED_FACES]
    lines += ["", r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]"]
    lines += [f"{_reg_string(face)}={_reg_multi_sz([CJK_FILE + ',' + CJK_FACE])}" for face in LINKED_FACES]
    # Addresses go to the host's xdg-open (the tests' fake one) and nowhere else.
    lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\WineBrowser]", '"Browsers"="xdg-open"']
    # No window manager under Xvfb: Wine draws the title bars itself.
    lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]", '"Decorated"="N"', ""]
    return "\r\n".join(lines)


def windows_path(path):
    """A host path as Wine's programs name it: through drive Z:, the host's root."""
    return "Z:" + path.replace("/", "\\")


def import_registry(prefix, text):
    """Imports a .reg text into prefix (regedit reads UTF-16 with a byte-order mark)."""
    with tempfile.NamedTemporaryFile(suffix=".reg", dir=prefix, delete=False) as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
        path = f.name
    try:
        subprocess.run([WINE, "regedit", "/S", windows_path(path)], env=wine_env(prefix),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    finally:
        os.unlink(path)


def trust_root(prefix, pem_file):
    """Adds the PEM file's certificate to prefix's machine root store, as an administrator would
    add a private root on Windows: WinINet then trusts the servers it signed. The registry holds
    each certificate under its SHA-1 as a property list; property 32 is the certificate itself."""
    with open(pem_file) as f:
        pem = f.read()
    begin = pem.index("-----BEGIN CERTIFICATE-----")
    end = pem.index("-----END CERTIFICATE-----", begin) + len("-----END CERTIFICATE-----")
    der = ssl.PEM_cert_to_DER_cert(pem[begin:end])
    blob = struct.pack("<III", 32, 1, len(der)) + der
    key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\"
    import_registry(prefix, "\r\n".join([
        "Windows Registry Editor Version 5.00", "", f"[{key}{hashlib.sha1(der).hexdigest().upper()}]",
        '"Blob"=hex:' + ",".join(f"{b:02x}" for b in blob), ""]))


def set_dpi(prefix, dpi):
    """Sets the DPI that Wine reports (LogPixels); takes effect for programs started afterwards."""
    value = f"dword:{dpi:08x}"
    import_registry(prefix, "\r\n".join([
        "Windows Registry Editor Version 5.00", "",
        r"[HKEY_CURRENT_USER\Control Panel\Desktop]", f'"LogPixels"={value}', "",
        r"[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]",
        f'"LogPixels"={value}', ""]))


def check_wine(env=None):
    """Raises, with wine-run's one-line reason, when this machine cannot run the build's programs
    (those of the Wine that env's TESSMOOR_WINE_ARCH names: the environment's by default)."""
    result = subprocess.run([WINE, "--check"], capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip() or f"wine-run --check failed ({result.returncode})")


def stop_server(prefix):
    """Ends the prefix's wineserver and every Wine process in it, and waits for that."""
    subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), stderr=subprocess.DEVNULL)
    subprocess.run([WINESERVER, "-w"], env=wine_env(prefix), stderr=subprocess.DEVNULL)


def start_session(env, alive):
    """Starts the wineserver of env's prefix, to stay until stop_server, and Wine's background
    processes with no standard handles: started by the first program instead, they would inherit
    its standard handles, so that a pipe a test reads stayed open behind the program and whatever
    they print (a crash of one of them) landed in that program's output.

    The server and those processes leave the test's process tree, so CTest's kill at a time-out
    would not reach them: a detached watcher ends them once this process is gone while the folder
    alive still stands. Its owner removes alive after stop_server; the watcher must not stop a
    server that a later test of the same prefix name may already be using."""
    subprocess.run([WINESERVER, "-p"], env=env, check=True)
    subprocess.run(["setsid", "-f", "sh", "-c",
                    'while kill -0 "$0" 2>/dev/null && [ -d "$2" ]; do sleep 1; done; [ ! -d "$2" ] || "$1" -k',
                    str(os.getpid()), WINESERVER, alive], env=env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINE, "wineboot"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=300)


def prepare(template):
    check_wine()
    template = os.path.abspath(template)
    partial = template + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    env = wine_env(partial)
    env.pop("DISPLAY", None)
    subprocess.run([WINE, "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)
    subprocess.run([WINESERVER, "-w"], env=env, timeout=600)
    import_registry(partial, registry_text())
    # Debian's Wine does not find its own fonts where it looks for them, but it
    # reads Windows' font folder: Marlett draws the title bar's buttons. (Its
    # Tahoma stays out: the stand-in fontconfig gives has the CJK glyphs that
    # the title needs, which Tahoma Bold would not get through font linking.)
    marlett = os.path.join(WINE_FONTS, "marlett.ttf")
    if os.path.exists(marlett):
        shutil.copy(marlett, os.path.join(partial, "drive_c", "windows", "Fonts"))
    subprocess.run([WINESERVER, "-w"], env=env, timeout=600)
    if not os.path.exists(os.path.join(partial, "system.reg")):
        raise RuntimeError("wineboot made no prefix")
    shutil.rmtree(template, ignore_errors=True)
    os.rename(partial, template)


def clone(template, prefix):
    """A prefix of one's own: wine-run makes it (so that wine-run never calls back into this module)."""
    result = subprocess.run([WINE, "--clone", os.path.abspath(template), os.path.abspath(prefix)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip() or f"wine-run --clone failed ({result.returncode})")


def main(argv):
    if len(argv) == 3 and argv[1] == "prepare":
        prepare(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
