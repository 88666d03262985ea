#!/usr/bin/env python3
"""The summary information of a .msi, read and patched in place.

A .msi is an OLE compound file; its "\\x05SummaryInformation" stream is a
property set that holds, among others, the package code (the revision
number, PID 9) and two dates (PID 12 created, PID 13 last saved). wixl writes
a random package code and the time of the build; this sets both to values
derived from the package's inputs, so the same inputs give the same bytes.
It also writes the strings in the summary's code page, as Windows reads them
(wixl writes UTF-8). Nothing changes size: the code is a braced GUID either
way, a date eight bytes, the template's language four digits, and a string
is padded with NULs to its length in UTF-8.

  msi_summary.py show MSI                  the properties, one "PID<TAB>value" a line
  msi_summary.py patch MSI GUID EPOCH [TEMPLATE]
                                           the package code, both dates and
                                           the template (platform;language)
"""
import struct
import sys

FREESECT, ENDOFCHAIN = 0xFFFFFFFF, 0xFFFFFFFE
PID_CODEPAGE, PID_TEMPLATE, PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 1, 7, 9, 12, 13
VT_I2, VT_I4, VT_LPSTR, VT_FILETIME = 2, 3, 30, 64
FILETIME_UNIX_EPOCH = 116444736000000000  # 1601-01-01 to 1970-01-01 in 100 ns


class CompoundFile:
    """Just enough of [MS-CFB] to find one stream's bytes in the file."""

    def __init__(self, data):
        if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
            raise ValueError("not an OLE compound file")
        self.data = data
        self.sector = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini = 1 << struct.unpack_from("<H", data, 0x20)[0]
        (n_fat, first_dir, _, self.cutoff, first_minifat, n_minifat,
         first_difat, n_difat) = struct.unpack_from("<IIIIIIII", data, 0x2C)
        fat_sectors = list(struct.unpack_from("<109I", data, 0x4C))
        s = first_difat
        for _ in range(n_difat):
            entries = struct.unpack_from("<%dI" % (self.sector // 4), data, self.offset(s))
            fat_sectors += entries[:-1]
            s = entries[-1]
        self.fat = []
        for s in fat_sectors[:n_fat]:
            self.fat += struct.unpack_from("<%dI" % (self.sector // 4), data, self.offset(s))
        self.minifat = []
        for s in self.chain(first_minifat) if n_minifat else []:
            self.minifat += struct.unpack_from("<%dI" % (self.sector // 4), data, self.offset(s))
        self.entries = []
        for s in self.chain(first_dir):
            for i in range(self.sector // 128):
                e = self.offset(s) + 128 * i
                name_len = struct.unpack_from("<H", data, e + 64)[0]
                name = data[e:e + max(name_len - 2, 0)].decode("utf-16-le")
                start, size = struct.unpack_from("<IQ", data, e + 116)
                self.entries.append((name, data[e + 66], start, size))
        root = self.entries[0]
        self.ministream = [o for s in self.chain(root[2])
                           for o in range(self.offset(s), self.offset(s) + self.sector)]

    def offset(self, sector):
        return (sector + 1) * self.sector

    def chain(self, start, table=None):
        table = self.fat if table is None else table
        out, s = [], start
        while s not in (ENDOFCHAIN, FREESECT):
            out.append(s)
            s = table[s]
        return out

    def stream_offsets(self, name):
        """The file offset of every byte of the stream NAME, in order."""
        for entry_name, kind, start, size in self.entries:
            if entry_name == name and kind == 2:
                if size < self.cutoff:
                    offs = [self.ministream[m * self.mini + i]
                            for m in self.chain(start, self.minifat) for i in range(self.mini)]
                else:
                    offs = [self.offset(s) + i for s in self.chain(start) for i in range(self.sector)]
                return offs[:size]
        raise KeyError(name)


def properties(data):
    """(cfb byte offsets, {pid: (type, value, offset of the value in the stream)})."""
    cfb = CompoundFile(data)
    offs = cfb.stream_offsets("\x05SummaryInformation")
    stream = bytes(data[o] for o in offs)
    section = struct.unpack_from("<I", stream, 28 + 16)[0]
    _, count = struct.unpack_from("<II", stream, section)
    props = {}
    for i in range(count):
        pid, at = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        at += section
        vt = struct.unpack_from("<I", stream, at)[0]
        if vt in (VT_I2, VT_I4):
            value = struct.unpack_from("<h" if vt == VT_I2 else "<i", stream, at + 4)[0]
        elif vt == VT_LPSTR:
            n = struct.unpack_from("<I", stream, at + 4)[0]
            value = stream[at + 8:at + 8 + n].rstrip(b"\0")
        elif vt == VT_FILETIME:
            value = struct.unpack_from("<Q", stream, at + 4)[0]
        else:
            value = None
        props[pid] = (vt, value, at)
    return offs, props


def text(props, pid):
    """A string property in the summary's own code page."""
    codepage = props.get(PID_CODEPAGE, (0, 0, 0))[1] & 0xFFFF
    raw = props[pid][1]
    return raw.decode("cp%d" % codepage if codepage not in (0, 65001) else "utf-8", "replace")


def patch(path, guid, epoch, template=None):
    data = bytearray(open(path, "rb").read())
    offs, props = properties(data)

    def put(stream_at, raw):
        for i, b in enumerate(raw):
            data[offs[stream_at + i]] = b

    vt, old, at = props[PID_REVNUMBER]
    new = guid.upper().encode("ascii")
    if vt != VT_LPSTR or len(old) != len(new) or not old.startswith(b"{"):
        raise ValueError("the package code is not a braced GUID: %r" % old)
    put(at + 8, new)
    if template is not None:
        vt, old, at = props[PID_TEMPLATE]
        new = template.encode("ascii")
        if vt != VT_LPSTR or len(old) != len(new):
            raise ValueError("the template %r cannot become %r in place" % (old, new))
        put(at + 8, new)
    # wixl writes the strings in UTF-8 whatever the code page: each one in
    # the summary's own code page instead, padded with NULs to its length
    # (no code page takes more bytes than UTF-8 for the same text).
    codepage = props.get(PID_CODEPAGE, (0, 0, 0))[1] & 0xFFFF
    for pid, (vt, old, at) in props.items():
        if vt == VT_LPSTR and not old.isascii() and codepage not in (0, 65001):
            try:
                unicode = old.decode("utf-8")
            except UnicodeDecodeError:
                continue  # in the code page already: a lead byte of CP932 never starts UTF-8
            n = struct.unpack_from("<I", bytes(data[o] for o in offs[at + 4:at + 8]))[0]
            new = unicode.encode("cp%d" % codepage)
            put(at + 8, new.ljust(n, b"\0"))
    filetime = FILETIME_UNIX_EPOCH + int(epoch) * 10_000_000
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        if pid in props:
            if props[pid][0] != VT_FILETIME:
                raise ValueError("summary property %d is not a date" % pid)
            put(props[pid][2] + 4, struct.pack("<Q", filetime))
    open(path, "wb").write(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "show":
        _, props = properties(open(argv[2], "rb").read())
        for pid in sorted(props):
            vt, value, _ = props[pid]
            if vt == VT_LPSTR:
                value = text(props, pid)
            elif vt == VT_FILETIME:
                value = "@%d" % ((value - FILETIME_UNIX_EPOCH) // 10_000_000)
            print("%d\t%s" % (pid, value))
        return 0
    if len(argv) in (5, 6) and argv[1] == "patch":
        patch(argv[2], argv[3], argv[4], *argv[5:])
        return 0
    print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
