#!/usr/bin/env python3
"""Windows Installer's validation rules (ICEs) that apply to the TypeSaber
package, checked on its tables. Debian has no validator (no Orca, no .cub
files), so each rule here is written from Microsoft's description of that
ICE in the Windows Installer reference; each message says which rule.

  check_msi_rules.py MSI [VERSION]
      every rule on the package, and with VERSION (the program's) what this
      package promises besides; exit 1 when one fails

The tables are read with msidump (msitools) as .idt text. As a module:
load(msi) gives the tables, check(tables) the list of (rule, message).
"""
import os
import re
import subprocess
import sys
import tempfile

# Folders in the user's profile (ICE38, ICE64, ICE90).
PROFILE_FOLDERS = {
    "AdminToolsFolder", "AppDataFolder", "DesktopFolder", "FavoritesFolder", "FontsFolder",
    "LocalAppDataFolder", "MyPicturesFolder", "NetHoodFolder", "PersonalFolder",
    "PrintHoodFolder", "ProgramMenuFolder", "RecentFolder", "SendToFolder", "StartMenuFolder",
    "StartupFolder", "TemplateFolder",
}
# The per-user-only folders, which do not follow ALLUSERS (ICE91's list).
PER_USER_ONLY = {
    "AppDataFolder", "FavoritesFolder", "NetHoodFolder", "PersonalFolder", "PrintHoodFolder",
    "RecentFolder", "SendToFolder", "MyPicturesFolder", "LocalAppDataFolder",
}
# Profile folders that are the user's or all users' as ALLUSERS says.
FOLLOWS_ALLUSERS = PROFILE_FOLDERS - PER_USER_ONLY - {"FontsFolder"}
SYSTEM_FOLDERS = PROFILE_FOLDERS | {
    "TARGETDIR", "ProgramFilesFolder", "ProgramFiles64Folder", "CommonFilesFolder",
    "CommonFiles64Folder", "CommonAppDataFolder", "SystemFolder", "System64Folder",
    "WindowsFolder", "TempFolder",
}

# ICE03 checks each column against the package's _Validation table. wixl
# writes none, so these are the columns this package fills, with the type and
# the foreign key that Microsoft's table reference gives each.
#   (table, column): (category, foreign table or None)
COLUMNS = {
    ("Component", "Component"): ("Identifier", None),
    ("Component", "ComponentId"): ("Guid", None),
    ("Component", "Directory_"): ("Identifier", "Directory"),
    ("Component", "KeyPath"): ("Identifier", None),  # File or Registry: by Attributes, below
    ("CreateFolder", "Directory_"): ("Identifier", "Directory"),
    ("CreateFolder", "Component_"): ("Identifier", "Component"),
    ("CustomAction", "Action"): ("Identifier", None),
    ("Directory", "Directory"): ("Identifier", None),
    ("Directory", "Directory_Parent"): ("Identifier", "Directory"),
    ("Directory", "DefaultDir"): ("DefaultDir", None),
    ("Feature", "Feature"): ("Identifier", None),
    ("Feature", "Feature_Parent"): ("Identifier", "Feature"),
    ("Feature", "Directory_"): ("UpperCase", "Directory"),
    ("FeatureComponents", "Feature_"): ("Identifier", "Feature"),
    ("FeatureComponents", "Component_"): ("Identifier", "Component"),
    ("File", "File"): ("Identifier", None),
    ("File", "Component_"): ("Identifier", "Component"),
    ("File", "FileName"): ("Filename", None),
    ("File", "Version"): ("Version", "File"),  # a version, or the File key of a companion file
    ("Icon", "Name"): ("Identifier", None),
    ("MsiFileHash", "File_"): ("Identifier", "File"),
    ("Property", "Property"): ("Identifier", None),
    ("Registry", "Registry"): ("Identifier", None),
    ("Registry", "Key"): ("RegPath", None),
    ("Registry", "Component_"): ("Identifier", "Component"),
    ("RemoveFile", "FileKey"): ("Identifier", None),
    ("RemoveFile", "Component_"): ("Identifier", "Component"),
    ("RemoveFile", "FileName"): ("WildCardFilename", None),
    ("RemoveFile", "DirProperty"): ("Identifier", None),
    ("Shortcut", "Shortcut"): ("Identifier", None),
    ("Shortcut", "Directory_"): ("Identifier", "Directory"),
    ("Shortcut", "Name"): ("Filename", None),
    ("Shortcut", "Component_"): ("Identifier", "Component"),
    ("Shortcut", "Icon_"): ("Identifier", "Icon"),
    ("Shortcut", "WkDir"): ("Identifier", None),
    ("Upgrade", "UpgradeCode"): ("Guid", None),
    ("Upgrade", "VersionMin"): ("Version", None),
    ("Upgrade", "VersionMax"): ("Version", None),
    ("Upgrade", "ActionProperty"): ("UpperCase", None),
}
# Columns with a set of values, or bits that must be known ones.
SETS = {("Registry", "Root"): {-1, 0, 1, 2, 3}, ("RemoveFile", "InstallMode"): {1, 2, 3}}
BITS = {("Component", "Attributes"): 0x1FFF, ("File", "Attributes"): 0x7FFF}
RANGES = {("Feature", "Level"): (0, 32767), ("Media", "DiskId"): (1, 32767),
          ("File", "Sequence"): (1, 32767), ("Shortcut", "IconIndex"): (-32767, 32767)}

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_.]*$")
GUID = re.compile(r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$")
FILENAME_BAD = set('\\/?|><:*"')
SHORT_BAD = FILENAME_BAD | set("+,;=[] ")


class Table:
    def __init__(self, name, cols, types, keys, rows):
        self.name, self.cols, self.types, self.keys, self.rows = name, cols, types, keys, rows

    def nullable(self, col):
        return self.types[self.cols.index(col)][0].isupper()

    def integer(self, col):
        return self.types[self.cols.index(col)][0] in "iI"


def load(msi):
    """Every table of MSI, read from msidump's .idt files: {name: Table}."""
    tables = {}
    with tempfile.TemporaryDirectory() as out:
        # (it writes the binary columns' streams into the current directory)
        subprocess.run(["msidump", "-t", "-d", out, os.path.abspath(msi)], check=True,
                       capture_output=True, cwd=out)
        for f in sorted(os.listdir(out)):
            if f == "_ForceCodepage.idt":
                text = open(os.path.join(out, f), "rb").read().decode("ascii")
                tables["_ForceCodepage"] = int(text.split()[0])
            if not f.endswith(".idt") or f.startswith("_"):
                continue
            lines = open(os.path.join(out, f), "rb").read().decode("utf-8").split("\r\n")
            cols, types, head = lines[0].split("\t"), lines[1].split("\t"), lines[2].split("\t")
            rows = []
            for line in lines[3:]:
                if line:
                    values = line.split("\t")
                    row = {}
                    for c, t, v in zip(cols, types, values):
                        row[c] = None if v == "" else (int(v) if t[0] in "iI" else v)
                    rows.append(row)
            tables[head[0]] = Table(head[0], cols, types, head[1:], rows)
    return tables


def rows(tables, name):
    return tables[name].rows if isinstance(tables.get(name), Table) else []


def prop(tables, name):
    for r in rows(tables, "Property"):
        if r["Property"] == name:
            return r["Value"]
    return None


# --- ICE03: data types and foreign keys ----------------------------------------------
def is_short_name(name):
    base, _, ext = name.partition(".")
    return (0 < len(base) <= 8 and len(ext) <= 3 and "." not in ext and name.isascii()
            and not (set(name) - {"."}) & SHORT_BAD)


def filename_error(value, wildcards=False):
    short, bar, long_name = value.partition("|")
    bad = FILENAME_BAD - ({"?", "*"} if wildcards else set())
    if not is_short_name(short.replace("?", "A").replace("*", "A") if wildcards else short):
        return "the short name '%s' is not 8.3" % short
    if bar and (not long_name or set(long_name) & bad or short.endswith(" ")):
        return "the long name '%s' is not a file name" % long_name
    return None


def version_error(value):
    parts = value.split(".")
    if not 1 <= len(parts) <= 4 or not all(p.isdigit() and int(p) <= 65535 for p in parts):
        return "'%s' is not a version (at most four fields of 0-65535)" % value
    return None


def category_error(category, value):
    if category == "Identifier" and not IDENTIFIER.match(value):
        return "'%s' is not an identifier" % value
    if category == "UpperCase" and (value != value.upper() or not IDENTIFIER.match(value)):
        return "'%s' is not an upper-case identifier" % value
    if category == "Guid" and not GUID.match(value):
        return "'%s' is not a GUID in braces, upper case" % value
    if category == "Filename":
        return filename_error(value)
    if category == "WildCardFilename":
        return filename_error(value, wildcards=True)
    if category == "DefaultDir":
        for part in value.split(":"):
            if part not in (".", "SourceDir") and filename_error(part):
                return "DefaultDir '%s': %s" % (value, filename_error(part))
    if category == "Version":
        return version_error(value)
    if category == "RegPath" and value.startswith("\\"):
        return "the registry path '%s' begins with a backslash" % value
    return None


def ice03(tables):
    out = []
    tables = {n: t for n, t in tables.items() if isinstance(t, Table)}
    keys = {name: {tuple(r[k] for k in t.keys) for r in t.rows} for name, t in tables.items()}
    first_key = {name: {r[t.keys[0]] for r in t.rows} for name, t in tables.items() if t.keys}
    for name, t in tables.items():
        seen = set()
        for r in t.rows:
            pk = tuple(r[k] for k in t.keys)
            if pk in seen:
                out.append("%s: duplicate primary key %s" % (name, pk))
            seen.add(pk)
            for c in t.cols:
                v = r[c]
                if v is None:
                    if not t.nullable(c):
                        out.append("%s.%s of %s: Null in a column that is not nullable" % (name, c, pk))
                    continue
                if t.integer(c):
                    size = int(t.types[t.cols.index(c)][1:])
                    if size == 2 and not -32767 <= v <= 32767:
                        out.append("%s.%s of %s: %d is not a 2-byte integer" % (name, c, pk, v))
                    if (name, c) in SETS and v not in SETS[name, c]:
                        out.append("%s.%s of %s: %d is not a member of %s" % (name, c, pk, v, sorted(SETS[name, c])))
                    if (name, c) in BITS and v & ~BITS[name, c]:
                        out.append("%s.%s of %s: unknown bits in %d" % (name, c, pk, v))
                    if (name, c) in RANGES and not RANGES[name, c][0] <= v <= RANGES[name, c][1]:
                        out.append("%s.%s of %s: %d is out of %s" % (name, c, pk, v, RANGES[name, c]))
                    continue
                category, foreign = COLUMNS.get((name, c), (None, None))
                if (name, c) == ("File", "Version") and v in first_key.get("File", ()):
                    continue
                err = category and category_error(category, v)
                if err:
                    out.append("%s.%s of %s: %s" % (name, c, pk, err))
                elif foreign and v not in first_key.get(foreign, ()):
                    out.append("%s.%s of %s: '%s' is not a valid foreign key into %s" % (name, c, pk, v, foreign))
    for r in rows(tables, "Component"):
        if r["KeyPath"] is not None:
            target = "Registry" if r["Attributes"] & 4 else "File"
            if (r["KeyPath"],) not in keys.get(target, ()):
                out.append("Component.KeyPath of %s: '%s' is not a valid foreign key into %s"
                           % (r["Component"], r["KeyPath"], target))
    return out


# --- ICE24: the product's code, version and language ----------------------------------
def ice24(tables):
    out = []
    code, version, language = (prop(tables, p) for p in ("ProductCode", "ProductVersion", "ProductLanguage"))
    if not code or not GUID.match(code):
        out.append("ProductCode '%s' is not a valid GUID" % code)
    parts = (version or "").split(".")
    limits = (255, 255, 65535, 65535)
    if not 2 <= len(parts) <= 4 or not all(p.isdigit() for p in parts) or \
            any(int(p) > m for p, m in zip(parts, limits)):
        out.append("ProductVersion '%s' is not a valid product version "
                   "(major.minor.build: at most 255.255.65535)" % version)
    if not language or not language.isdigit() or int(language) > 65535:
        out.append("ProductLanguage '%s' is not a valid language identifier" % language)
    return out


# --- the folders ----------------------------------------------------------------------
def ancestors(tables, directory):
    """DIRECTORY and every directory above it."""
    parent = {r["Directory"]: r["Directory_Parent"] for r in rows(tables, "Directory")}
    out, d = [], directory
    while d is not None and d not in out:
        out.append(d)
        d = parent.get(d)
    return out


def under(tables, directory, folders):
    return any(a in folders for a in ancestors(tables, directory))


def advertised(tables, shortcut):
    return shortcut["Target"] in {f["Feature"] for f in rows(tables, "Feature")}


def component_dir(tables, component):
    for c in rows(tables, "Component"):
        if c["Component"] == component:
            return c["Directory_"]
    return None


# --- ICE38, ICE43: per-user resources need a per-user key path --------------------------
def hkcu_keypath_errors(tables, component, why):
    """The ICE38/ICE43 test of one component's key path: a registry value
    under HKCU (or HKMU, which is HKCU in a per-user install), its own."""
    c = next(c for c in rows(tables, "Component") if c["Component"] == component)
    name = c["Component"]
    if not c["Attributes"] & 4:
        return ["Component %s %s. It must use a registry key under HKCU as its KeyPath, not a file." % (name, why)]
    if c["KeyPath"] is None:
        return ["Component %s %s. It must use a registry key under HKCU as its KeyPath. "
                "The KeyPath is currently NULL." % (name, why)]
    reg = [r for r in rows(tables, "Registry") if r["Registry"] == c["KeyPath"]]
    if not reg:
        return ["The KeyPath registry entry for component %s does not exist." % name]
    if reg[0]["Root"] not in (1, -1):
        return ["Component %s %s. Its KeyPath registry key must fall under HKCU." % (name, why)]
    if reg[0]["Component_"] != name:
        return ["The Registry Entry %s is set as the KeyPath for component %s, but that registry "
                "entry does not belong to %s." % (c["KeyPath"], name, name)]
    return []


def ice38(tables):
    out = []
    for c in rows(tables, "Component"):
        if under(tables, c["Directory_"], PROFILE_FOLDERS):
            out += hkcu_keypath_errors(tables, c["Component"], "installs to user profile")
    return out


def ice43(tables):
    out = []
    for s in rows(tables, "Shortcut"):
        if not advertised(tables, s):
            out += hkcu_keypath_errors(tables, s["Component_"], "has non-advertised shortcuts")
    return sorted(set(out))


# --- ICE57: no component mixes per-user and per-machine data ----------------------------
def scope_of_dir(tables, directory):
    if under(tables, directory, PER_USER_ONLY):
        return "user"
    if under(tables, directory, FOLLOWS_ALLUSERS):
        # What ALLUSERS makes them: all users' in a per-machine package.
        return "machine" if prop(tables, "ALLUSERS") == "1" else "either"
    return "machine"


def scope_of_root(root):
    return {1: "user", -1: "either"}.get(root, "machine")


def ice57(tables):
    out = []
    for c in rows(tables, "Component"):
        name = c["Component"]
        data = []
        data += [scope_of_root(r["Root"]) for r in rows(tables, "Registry") if r["Component_"] == name]
        data += [scope_of_dir(tables, c["Directory_"]) for f in rows(tables, "File") if f["Component_"] == name]
        data += [scope_of_dir(tables, s["Directory_"]) for s in rows(tables, "Shortcut")
                 if s["Component_"] == name and not advertised(tables, s)]
        if c["KeyPath"] is None:
            key = scope_of_dir(tables, c["Directory_"])
            data.append(key)
        elif c["Attributes"] & 4:
            reg = [r for r in rows(tables, "Registry") if r["Registry"] == c["KeyPath"]]
            key = scope_of_root(reg[0]["Root"]) if reg else "machine"
        else:
            key = scope_of_dir(tables, c["Directory_"])
        kinds = set(data)
        if {"user", "machine"} <= kinds:
            if key == "user":
                out.append("WARNING: Component '%s' has both per-user and per-machine data with an "
                           "HKCU Registry KeyPath." % name)
            else:
                out.append("Component '%s' has both per-user and per-machine data with a per-machine "
                           "KeyPath." % name)
        elif key == "machine" and "either" in kinds:
            out.append("Component '%s' has a registry entry that can be either per-user or "
                       "per-machine and a per-machine KeyPath." % name)
        elif key == "either" and "user" in kinds:
            out.append("Component '%s' has both per-user data and a keypath that can be either "
                       "per-user or per-machine." % name)
    return out


# --- ICE64: new folders in the profile are removed ------------------------------------
def ice64(tables):
    removed = {r["DirProperty"] for r in rows(tables, "RemoveFile") if r["FileName"] is None}
    return ["The directory '%s' is in the user profile but is not listed in the RemoveFile table." % d["Directory"]
            for d in rows(tables, "Directory")
            if d["Directory"] not in SYSTEM_FOLDERS and under(tables, d["Directory"], PROFILE_FOLDERS)
            and d["Directory"] not in removed]


# --- ICE90: no shortcut in a public-property folder of the profile -------------------------
def ice90(tables):
    return ["The shortcut '%s' has a directory that is a public property (ALL CAPS) and is under user "
            "profile directory. This results in a problem if the value of the ALLUSERS property changes "
            "in the UI sequence." % s["Shortcut"]
            for s in rows(tables, "Shortcut")
            if s["Directory_"] == s["Directory_"].upper() and under(tables, s["Directory_"], PROFILE_FOLDERS)]


# --- ICE91: nothing in a per-user-only folder of a per-machine package -------------------
def ice91(tables):
    out = []
    for f in rows(tables, "File"):
        d = component_dir(tables, f["Component_"])
        if d and under(tables, d, PER_USER_ONLY):
            out.append("The file '%s' will be installed to the per user directory '%s' that does not vary "
                       "based on ALLUSERS value." % (f["File"], d))
    for i in rows(tables, "IniFile"):
        if i.get("DirProperty") and under(tables, i["DirProperty"], PER_USER_ONLY):
            out.append("The IniFile '%s' will be installed to the per user directory '%s' that does not "
                       "vary based on ALLUSERS value." % (i["IniFile"], i["DirProperty"]))
    for s in rows(tables, "Shortcut"):
        if under(tables, s["Directory_"], PER_USER_ONLY):
            out.append("The shortcut '%s' will be installed to the per user directory '%s' that does not "
                       "vary based on ALLUSERS value." % (s["Shortcut"], s["Directory_"]))
    return out


RULES = [
    ("ICE03", "data types and foreign keys", ice03),
    ("ICE24", "ProductCode, ProductVersion and ProductLanguage", ice24),
    ("ICE38", "components in the user profile keyed by an HKCU registry value", ice38),
    ("ICE43", "non-advertised shortcuts keyed by an HKCU registry value", ice43),
    ("ICE57", "no component mixing per-user and per-machine data", ice57),
    ("ICE64", "new folders in the user profile listed in RemoveFile", ice64),
    ("ICE90", "no shortcut in a public-property folder of the profile", ice90),
    ("ICE91", "no file or shortcut in a per-user-only folder", ice91),
]


def check(tables):
    return [(rule, msg) for rule, _, fn in RULES for msg in fn(tables)]


# --- what this package promises besides ----------------------------------------------
def product_version(version):
    """The program's X.Y.Z as Windows Installer's version: (X-2000).Y.Z."""
    x, y, z = (int(p) for p in version.split("."))
    return "%d.%d.%d" % (x - 2000, y, z)


def package_rules(tables, version):
    out = []
    want = {"ProductVersion": product_version(version), "ProductName": "タイプセイバー",
            "Manufacturer": "ミナモ舎", "ALLUSERS": "1"}
    for p, v in want.items():
        if prop(tables, p) != v:
            out.append("%s is '%s', not '%s'" % (p, prop(tables, p), v))
    if tables.get("_ForceCodepage") != 932:
        out.append("the database's code page is %s, not 932" % tables.get("_ForceCodepage"))
    # The one shortcut: in the Start menu of all users, in a component of its own.
    shortcuts = rows(tables, "Shortcut")
    if len(shortcuts) != 1:
        return out + ["%d shortcuts, not one" % len(shortcuts)]
    s = shortcuts[0]
    if s["Name"].partition("|")[2] != "タイプセイバー" or s["Directory_"] != "ProgramMenuFolder":
        out.append("the shortcut is '%s' in %s, not タイプセイバー in ProgramMenuFolder" % (s["Name"], s["Directory_"]))
    if s["Target"] != "[#typesaber.exe]":
        out.append("the shortcut starts '%s', not the program" % s["Target"])
    own = s["Component_"]
    if [f["File"] for f in rows(tables, "File") if f["Component_"] == own]:
        out.append("the shortcut's component %s also installs files" % own)
    # "Apps and features": the icon, the folder and the size; no address.
    icon = prop(tables, "ARPPRODUCTICON")
    if icon not in {i["Name"] for i in rows(tables, "Icon")}:
        out.append("ARPPRODUCTICON '%s' names no icon of the package" % icon)
    seq = {r["Action"]: r["Sequence"] for r in rows(tables, "InstallExecuteSequence")}
    setters = [a for a in rows(tables, "CustomAction")
               if a["Source"] == "ARPINSTALLLOCATION" and a["Type"] == 51 and a["Target"] == "[INSTALLDIR]"]
    if not setters or not seq["CostFinalize"] < seq.get(setters[0]["Action"], 0) < seq["InstallValidate"]:
        out.append("no immediate action sets ARPINSTALLLOCATION to [INSTALLDIR] once the folders are known")
    size_kb = (sum(f["FileSize"] for f in rows(tables, "File")) + 1023) // 1024
    if prop(tables, "ARPSIZE") != str(size_kb):
        out.append("ARPSIZE is '%s', not the files' %d KB" % (prop(tables, "ARPSIZE"), size_kb))
    if prop(tables, "ARPURLINFOABOUT") is not None:
        out.append("ARPURLINFOABOUT is set: the game has no web address")
    return out


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: %s MSI [VERSION]" % argv[0], file=sys.stderr)
        return 2
    tables = load(argv[1])
    failed = 0
    rules = RULES[:]
    if len(argv) == 3:
        rules.append(("package", "its version, names, shortcut and entry", lambda t: package_rules(t, argv[2])))
    for rule, what, fn in rules:
        found = fn(tables)
        for msg in found:
            print("FAIL %s: %s" % (rule, msg))
        if not found:
            print("ok   %s (%s)" % (rule, what))
        failed += bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
