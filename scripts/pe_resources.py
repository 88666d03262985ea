#!/usr/bin/env python3
"""The resources of a 64-bit Windows program, read from the file as Windows
reads them; and its icon written back out as an .ico file.

  pe_resources.py icon EXE OUT.ico   writes the program's first icon group

As a module: resources(pe_bytes) gives {(type, id): bytes}; icon_file(found)
the .ico bytes of icon group 1.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe):
    """{(type, id): bytes} of the first language of each resource."""
    if pe[:2] != b"MZ":
        raise ValueError("not an MZ executable")
    at = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[at:at + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    nsections, optsize = struct.unpack_from("<H12xH", pe, at + 6)
    opt = at + 24
    if struct.unpack_from("<H", pe, opt)[0] != 0x20B:
        raise ValueError("not a 64-bit (PE32+) executable")
    # The resource table is the third data directory of the PE32+ header.
    rsrc_rva = struct.unpack_from("<I", pe, opt + 112 + 2 * 8)[0]
    sections = []
    for i in range(nsections):
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", pe, opt + optsize + 40 * i + 8)
        sections.append((va, max(vsize, rawsize), raw))

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("RVA %#x is in no section" % rva)

    if rsrc_rva == 0:
        return {}
    base = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", pe, base + directory + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", pe, base + directory + 16 + 8 * i)

    found = {}
    for rtype, tdir in entries(0):
        for rid, ndir in entries(tdir & 0x7FFFFFFF):
            for _lang, leaf in entries(ndir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", pe, base + leaf)
                found.setdefault((rtype, rid), pe[offset(rva):offset(rva) + size])
                break
    return found


def icon_file(found, group_id=1):
    """The .ico file of an icon group: its 14-byte group entries become
    16-byte file entries pointing at the images that follow."""
    group = found.get((RT_GROUP_ICON, group_id))
    if group is None:
        raise ValueError("no icon group %d" % group_id)
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    images = []
    head = struct.pack("<HHH", 0, kind, count)
    for i in range(count):
        fields = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = found.get((RT_ICON, fields[7]))
        if image is None:
            raise ValueError("icon image %d is missing" % fields[7])
        images.append((fields[:6], image))
    at = 6 + 16 * count
    body = b""
    for fields, image in images:
        head += struct.pack("<BBBBHHII", *fields, len(image), at)
        at += len(image)
        body += image
    return head + body


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "icon":
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(sys.argv[2], "rb") as f:
            data = icon_file(resources(f.read()))
    except (OSError, ValueError, struct.error) as e:
        print("pe_resources.py: %s: %s" % (sys.argv[2], e), file=sys.stderr)
        return 1
    with open(sys.argv[3], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
