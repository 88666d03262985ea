#!/usr/bin/env python3
"""Reads the resources of a Windows .exe as Windows does and checks them:
the version information (numbers and the Japanese and English strings), the
application manifest, and the icon (every size, pixel for pixel the same
picture as the desktop icons).

Usage: check_exe_resources.py EXE VERSION HICOLOR_DIR
  VERSION      the project's version, e.g. 2002.1.5
  HICOLOR_DIR  the desktop icons made by make_icon (<n>x<n>/apps/typesaber.png)
Exit 0 when every check passes, 1 with the failures listed otherwise.
"""
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from pe_resources import RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_VERSION, resources  # noqa: E402

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
WIN10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def version_blocks(data, at=0):
    """One VS_VERSIONINFO node: (key, value bytes, type, children)."""
    length, vlen, vtype = struct.unpack_from("<HHH", data, at)
    end = at + length
    p = at + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    vbytes = vlen * 2 if vtype == 1 else vlen
    value = data[p:p + vbytes]
    p = (p + vbytes + 3) & ~3
    children = []
    while p < end:
        child = version_blocks(data, p)
        children.append(child)
        p = (p + child[4] + 3) & ~3
    return key, value, vtype, children, length


def check_version(data, version):
    key, fixed, _, children, _ = version_blocks(data)
    check(key == "VS_VERSION_INFO", "version resource key is %r" % key)
    sig, _, ms, ls, pms, pls = struct.unpack_from("<IIIIII", fixed, 0)
    check(sig == 0xFEEF04BD, "VS_FIXEDFILEINFO signature %#x" % sig)
    want = [int(n) for n in version.split(".")] + [0]
    for what, hi, lo in (("file", ms, ls), ("product", pms, pls)):
        got = [hi >> 16, hi & 0xFFFF, lo >> 16, lo & 0xFFFF]
        check(got == want[:4], "%s version %s, expected %s" % (what, got, want[:4]))
    tables = {}
    translations = b""
    for ckey, _, _, grand, _ in children:
        if ckey == "StringFileInfo":
            for tkey, _, _, strings, _ in grand:
                tables[tkey.lower()] = {s[0]: s[1].decode("utf-16-le").rstrip("\0") for s in strings}
        elif ckey == "VarFileInfo":
            translations = grand[0][1] if grand else b""
    check(translations == struct.pack("<HHHH", 0x0411, 1200, 0x0409, 1200),
          "Translation lists %r, expected Japanese and English in UTF-16" % translations)
    expected = {
        "041104b0": {"ProductName": "タイプセイバー", "CompanyName": "ミナモ舎"},
        "040904b0": {"ProductName": "TypeSaber", "CompanyName": "ミナモ舎 (Minamosha)"},
    }
    for lang, fields in expected.items():
        table = tables.get(lang)
        if not check(table is not None, "no string table %s" % lang):
            continue
        for name, value in fields.items():
            check(table.get(name) == value, "%s %s is %r, expected %r" % (lang, name, table.get(name), value))
        check(table.get("FileVersion") == version + ".0", "%s FileVersion %r" % (lang, table.get("FileVersion")))
        check(table.get("ProductVersion") == version, "%s ProductVersion %r" % (lang, table.get("ProductVersion")))
        check(table.get("OriginalFilename") == "typesaber.exe", "%s OriginalFilename" % lang)
        copyright = table.get("LegalCopyright", "")
        check("ミナモ舎" in copyright and "MIT" in copyright,
              "%s LegalCopyright %r names neither the holder nor the MIT licence" % (lang, copyright))


def check_manifest(data):
    root = ET.fromstring(data)

    def all_named(local):
        return [e for e in root.iter() if e.tag.rsplit("}", 1)[-1] == local]

    levels = [e.get("level") for e in all_named("requestedExecutionLevel")]
    check(levels == ["asInvoker"], "requestedExecutionLevel %s" % levels)
    awareness = [e.text.replace(" ", "").split(",") for e in all_named("dpiAwareness")]
    check(awareness == [["PerMonitorV2", "PerMonitor"]], "dpiAwareness %s" % awareness)
    check([e.text for e in all_named("dpiAware")] == ["true/pm"], "dpiAware is not true/pm")
    check([e.text for e in all_named("activeCodePage")] == ["UTF-8"], "activeCodePage is not UTF-8")
    controls = [e.get("version") for e in all_named("assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    check(controls == ["6.0.0.0"], "common controls %s" % controls)
    oses = [e.get("Id").lower() for e in all_named("supportedOS")]
    check(WIN10 in oses, "supportedOS lacks Windows 10/11: %s" % oses)


def rgba_of_png(source):
    """RGBA bytes of a PNG file (a path) or PNG bytes, as ImageMagick reads them."""
    args = ["convert", source if isinstance(source, str) else "png:-", "-depth", "8", "rgba:-"]
    return subprocess.run(args, input=None if isinstance(source, str) else source,
                          capture_output=True, check=True).stdout


def rgba_of_dib(dib, size):
    """RGBA bytes of an icon bitmap, checking its header and its mask."""
    hsize, w, h, planes, bits, comp = struct.unpack_from("<IiiHHI", dib, 0)
    if not check((hsize, w, h, planes, bits, comp) == (40, size, 2 * size, 1, 32, 0),
                 "%d px bitmap header %s" % (size, (hsize, w, h, planes, bits, comp))):
        return b""
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for y in range(size):
        row = 40 + 4 * size * (size - 1 - y)
        mrow = 40 + 4 * size * size + stride * (size - 1 - y)
        for x in range(size):
            b, g, r, a = dib[row + 4 * x:row + 4 * x + 4]
            masked = dib[mrow + x // 8] >> (7 - x % 8) & 1
            check(masked == (a == 0), "%d px mask disagrees with alpha at %d,%d" % (size, x, y))
            out += bytes((r, g, b, a))
    return bytes(out)


def check_icon(found, hicolor):
    group = found.get((RT_GROUP_ICON, 1))
    if not check(group is not None, "no icon group 1"):
        return
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1, "icon group type %d" % kind)
    sizes = []
    for i in range(count):
        w, h, _, _, _, bits, nbytes, rid = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        size = w or 256
        sizes.append(size)
        check(h == w and bits == 32, "icon %d: %dx%d, %d bits" % (i, w, h, bits))
        image = found.get((RT_ICON, rid), b"")
        check(len(image) == nbytes, "icon %d px: %d bytes, the group says %d" % (size, len(image), nbytes))
        png = image[:8] == b"\x89PNG\r\n\x1a\n"
        got = rgba_of_png(image) if png else rgba_of_dib(image, size)
        want = rgba_of_png("%s/%dx%d/apps/typesaber.png" % (hicolor, size, size))
        check(got == want, "icon %d px (%s) differs from the desktop icon" % (size, "PNG" if png else "bitmap"))
    check(sizes == ICON_SIZES, "icon sizes %s, expected %s" % (sizes, ICON_SIZES))


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    exe, version, hicolor = sys.argv[1:]
    with open(exe, "rb") as f:
        found = resources(f.read())
    for rtype, what, checker in ((RT_VERSION, "version information", lambda d: check_version(d, version)),
                                 (RT_MANIFEST, "manifest", check_manifest)):
        data = found.get((rtype, 1))
        if check(data is not None, "no %s (resource type %d, id 1)" % (what, rtype)):
            checker(data)
    check_icon(found, hicolor)
    for f in failures:
        print("FAIL: %s" % f, file=sys.stderr)
    if not failures:
        print("%s: version %s, manifest and %d icon sizes as expected" % (exe, version, len(ICON_SIZES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
