#!/usr/bin/env python3
"""Finishes the .msi that wixl made from typesaber.wxs: what the .wxs says and
wixl 0.101 does not write, written with msibuild (msitools).

  msi_finish.py WXS MSI EPOCH NAME=VALUE...

NAME=VALUE are the -D definitions wixl had. In order:
  - the database's code page, the Product's Codepage (wixl writes 0, and
    then drops every string outside ASCII: the names come out empty);
  - those strings: the product's name and publisher, the properties, the
    shortcut's name and description, the features' titles, the downgrade
    message;
  - an 8.3 name beside every long file, folder and shortcut name ("short|long":
    Windows Installer needs one, wixl writes the long one alone);
  - HKMU as Windows Installer numbers it (-1; wixl writes 4, no root at all);
  - a custom action that sets a property from a Value (type 51, immediate,
    right after the action the .wxs names; wixl makes it a deferred one at
    the end of the sequence);
  - the summary: the template's language, the build's date (EPOCH), and the
    package code derived from all the bytes before it, so the same inputs
    give the same package and a changed one gets a new code.
It then reads every changed cell back and fails when one is not as asked.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msi_summary  # noqa: E402

NS = "{http://schemas.microsoft.com/wix/2006/wi}"
ROOTS = {"HKMU": -1, "HKCR": 0, "HKCU": 1, "HKLM": 2, "HKU": 3}
# Package codes of this product are named in this namespace.
PACKAGE_NAMESPACE = uuid.UUID("7d1f4a52-3c0e-4b8e-9f51-6a2d0c9e4b17")
SHORT_BAD = set('\\/?|><:*"+,;=[] ')


def export(msi, table):
    """A table as (column names, rows as lists), or None when it is absent."""
    r = subprocess.run(["msiinfo", "export", msi, table], capture_output=True)
    if r.returncode != 0:
        return None
    lines = r.stdout.decode("utf-8").replace("\r\n", "\n").split("\n")
    cols = lines[0].split("\t")
    return cols, [line.split("\t") for line in lines[3:] if line]


def expand(text, defines):
    return re.sub(r"\$\(var\.(\w+)\)", lambda m: defines[m.group(1)], text)


def is_short_name(name):
    base, dot, ext = name.partition(".")
    return (name.isascii() and 0 < len(base) <= 8 and len(ext) <= 3 and "." not in ext
            and not (set(name) - {"."}) & SHORT_BAD)


def short_name(long_name, fallback, taken):
    """An 8.3 name for LONG_NAME in the manner of Windows: its first letters, ~N."""
    base, _, ext = long_name.rpartition(".") if "." in long_name else (long_name, "", "")
    clean = lambda s: "".join(c for c in s.upper() if c.isascii() and (c.isalnum() or c == "_"))
    stem, ext = clean(base)[:6] or clean(fallback)[:6], clean(ext)[:3]
    for n in range(1, 10):
        name = "%s~%d%s" % (stem, n, "." + ext if ext else "")
        if name not in taken:
            taken.add(name)
            return name
    raise ValueError("no short name left for " + long_name)


def sql_text(value):
    if "'" in value:
        raise ValueError("a quote in %r" % value)
    return "'%s'" % value


class Finisher:
    def __init__(self, wxs, msi, defines):
        self.msi = msi
        self.defines = defines
        self.root = ET.parse(wxs).getroot()
        self.updates = {}   # (table, key column, key, column): value, the last one wins

    def attr(self, element, name):
        v = element.get(name)
        return None if v is None else expand(v, self.defines)

    def want(self, table, key_col, key, col, value, current):
        if value is not None and current != value:
            self.updates[table, key_col, key, col] = value

    def texts(self):
        product = self.root.find(NS + "Product")
        props = dict((r[0], r[1]) for r in export(self.msi, "Property")[1])
        for name, prop in (("Name", "ProductName"), ("Manufacturer", "Manufacturer")):
            self.want("Property", "Property", prop, "Value", self.attr(product, name), props.get(prop))
        for p in self.root.iter(NS + "Property"):
            pid = self.attr(p, "Id")
            self.want("Property", "Property", pid, "Value", self.attr(p, "Value"), props.get(pid))
        table = export(self.msi, "Shortcut")
        rows = {r[0]: r for r in table[1]} if table else {}
        for s in self.root.iter(NS + "Shortcut"):
            row = rows[self.attr(s, "Id")]
            self.want("Shortcut", "Shortcut", row[0], "Name", self.attr(s, "Name"), row[2])
            self.want("Shortcut", "Shortcut", row[0], "Description", self.attr(s, "Description"), row[6])
        table = export(self.msi, "Feature")
        rows = {r[0]: r for r in table[1]}
        for f in self.root.iter(NS + "Feature"):
            row = rows[self.attr(f, "Id")]
            self.want("Feature", "Feature", row[0], "Title", self.attr(f, "Title"), row[2])
        upgrade = self.root.find(".//" + NS + "MajorUpgrade")
        if upgrade is not None and upgrade.get("DowngradeErrorMessage"):
            for row in export(self.msi, "LaunchCondition")[1]:
                if row[0] == "NOT WIX_DOWNGRADE_DETECTED":
                    self.want("LaunchCondition", "Condition", row[0], "Description",
                              self.attr(upgrade, "DowngradeErrorMessage"), row[1])
        return rows

    def short_names(self, shortcut_names):
        taken = set()
        for table, key_col, name_col in (("Directory", "Directory", "DefaultDir"),
                                         ("File", "File", "FileName"),
                                         ("Shortcut", "Shortcut", "Name")):
            t = export(self.msi, table)
            if not t:
                continue
            cols, rows = t
            k, c = cols.index(key_col), cols.index(name_col)
            for row in rows:
                name = shortcut_names.get(row[k], row[c]) if table == "Shortcut" else row[c]
                if not name or "|" in name or name in (".", "SourceDir") or is_short_name(name):
                    continue
                fixed = short_name(name, row[k], taken) + "|" + name
                self.updates[table, key_col, row[k], name_col] = fixed

    def registry_roots(self):
        t = export(self.msi, "Registry")
        if not t:
            return
        for v in self.root.iter(NS + "RegistryValue"):
            root = ROOTS[self.attr(v, "Root")]
            for row in t[1]:
                if row[2] == self.attr(v, "Key") and row[3] == (self.attr(v, "Name") or "") \
                        and int(row[1]) != root:
                    self.updates["Registry", "Registry", row[0], "Root"] = root

    def property_actions(self):
        actions = {r[0]: r for r in export(self.msi, "CustomAction")[1]}
        sequence = {r[0]: int(r[2]) for r in export(self.msi, "InstallExecuteSequence")[1]}
        for ca in self.root.iter(NS + "CustomAction"):
            if ca.get("Property") is None or ca.get("Value") is None:
                continue
            aid = ca.get("Id")
            if int(actions[aid][1]) != 51:
                self.updates["CustomAction", "Action", aid, "Type"] = 51
            for custom in self.root.iter(NS + "Custom"):
                if custom.get("Action") == aid and custom.get("After"):
                    at = sequence[custom.get("After")] + 1
                    if at in sequence.values() and sequence.get(aid) != at:
                        raise ValueError("no free place after " + custom.get("After"))
                    if sequence.get(aid) != at:
                        self.updates["InstallExecuteSequence", "Action", aid, "Sequence"] = at

    def apply(self, codepage):
        with tempfile.TemporaryDirectory() as tmp:
            idt = os.path.join(tmp, "_ForceCodepage.idt")
            with open(idt, "wb") as f:
                f.write(b"\r\n\r\n%d\t_ForceCodepage\r\n" % codepage)
            args = ["msibuild", self.msi, "-i", idt]
            for (table, key_col, key, col), value in self.updates.items():
                v = value if isinstance(value, int) else sql_text(value)
                args += ["-q", "UPDATE `%s` SET `%s` = %s WHERE `%s` = %s"
                         % (table, col, v, key_col, sql_text(key))]
            subprocess.run(args, check=True, cwd=tmp)
        wrong = []
        for (table, key_col, key, col), value in self.updates.items():
            cols, rows = export(self.msi, table)
            got = [r[cols.index(col)] for r in rows if r[cols.index(key_col)] == key]
            if got != [str(value)]:
                wrong.append("%s.%s of %s is %r, not %r" % (table, col, key, got, value))
        forced = subprocess.run(["msiinfo", "export", self.msi, "_ForceCodepage"],
                                capture_output=True, text=True).stdout
        if "%d\t_ForceCodepage" % codepage not in forced:
            wrong.append("the code page is not %d" % codepage)
        if wrong:
            raise SystemExit("msi_finish: msibuild did not write: " + "; ".join(wrong))


def main(argv):
    if len(argv) < 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    wxs, msi, epoch = argv[1], argv[2], int(argv[3])
    defines = dict(a.split("=", 1) for a in argv[4:])
    f = Finisher(wxs, msi, defines)
    product = f.root.find(NS + "Product")
    codepage = int(product.get("Codepage", "0"))
    shortcut_names = {f.attr(s, "Id"): f.attr(s, "Name") for s in f.root.iter(NS + "Shortcut")}
    f.texts()
    f.short_names(shortcut_names)
    f.registry_roots()
    f.property_actions()
    f.apply(codepage)
    template = "x64;%s" % product.get("Language")
    zero = "{00000000-0000-0000-0000-000000000000}"
    msi_summary.patch(msi, zero, epoch, template)
    digest = hashlib.sha256(open(msi, "rb").read()).hexdigest()
    code = "{%s}" % str(uuid.uuid5(PACKAGE_NAMESPACE, digest)).upper()
    msi_summary.patch(msi, code, epoch, template)
    print(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
