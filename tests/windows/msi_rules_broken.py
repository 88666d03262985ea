#!/usr/bin/env python3
"""The rules of check_msi_rules.py catch what they are written for: each case
breaks the good package's tables the way a real package goes wrong (most
of them the way wixl alone, or the package before, went wrong), and the
rule named must then fail.

  msi_rules_broken.py MSI      exit 1 when a broken case passes its rule
"""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_msi_rules as rules  # noqa: E402


def find(tables, table, **match):
    return next(r for r in tables[table].rows if all(r[k] == v for k, v in match.items()))


def setp(tables, name, value):
    find(tables, "Property", Property=name)["Value"] = value


def add(tables, table, **row):
    t = tables[table]
    t.rows.append({c: row.get(c) for c in t.cols})


def keypath_registry(tables):
    shortcut = tables["Shortcut"].rows[0]
    component = find(tables, "Component", Component=shortcut["Component_"])
    return find(tables, "Registry", Registry=component["KeyPath"])


def new_menu_folder(tables, name, removed):
    add(tables, "Directory", Directory=name, Directory_Parent="ProgramMenuFolder", DefaultDir="Sub")
    tables["Shortcut"].rows[0]["Directory_"] = name
    component = tables["Shortcut"].rows[0]["Component_"]
    find(tables, "Component", Component=component)["Directory_"] = name
    if removed:
        add(tables, "RemoveFile", FileKey="Remove" + name, Component_=component, DirProperty=name, InstallMode=2)


def documents_in(tables, folder):
    add(tables, "Directory", Directory="SavedGames", Directory_Parent=folder, DefaultDir="Saved")
    add(tables, "RemoveFile", FileKey="RemoveSavedGames", Component_="Documents",
        DirProperty="SavedGames", InstallMode=2)
    find(tables, "Component", Component="Documents")["Directory_"] = "SavedGames"


def short_names_dropped(tables):
    f = find(tables, "File", File="typesaber.exe")
    f["FileName"] = f["FileName"].partition("|")[2]


def shortcut_beside_the_program(tables):
    tables["Shortcut"].rows[0]["Component_"] = "Program"


def shortcut_with_file_keypath(tables):
    c = find(tables, "Component", Component=tables["Shortcut"].rows[0]["Component_"])
    c["Attributes"] &= ~4
    c["KeyPath"] = None


def second_registry_owner(tables):
    keypath_registry(tables)["Component_"] = "Program"


CASES = [
    # (what, the rule that must fail, the breakage)
    ("a long file name without its 8.3 name (as wixl writes it)", "ICE03", short_names_dropped),
    ("a shortcut's icon that the Icon table lacks", "ICE03",
     lambda t: t["Shortcut"].rows[0].update(Icon_="missing.ico")),
    ("HKMU as wixl numbers it (4)", "ICE03", lambda t: keypath_registry(t).update(Root=4)),
    ("a component GUID in lower case", "ICE03",
     lambda t: t["Component"].rows[0].update(ComponentId=t["Component"].rows[0]["ComponentId"].lower())),
    ("the program's version 2002.1.5 as ProductVersion", "ICE24",
     lambda t: setp(t, "ProductVersion", "2002.1.5")),
    ("a ProductCode without braces", "ICE24",
     lambda t: setp(t, "ProductCode", rules.prop(t, "ProductCode").strip("{}"))),
    ("a ProductLanguage that is no LANGID", "ICE24", lambda t: setp(t, "ProductLanguage", "ja-JP")),
    ("the shortcut's component keyed by an HKLM value", "ICE38",
     lambda t: keypath_registry(t).update(Root=2)),
    ("the shortcut in the program's component, keyed by the file", "ICE43", shortcut_beside_the_program),
    ("the shortcut's component keyed by its folder", "ICE43", shortcut_with_file_keypath),
    ("the shortcut keyed by a value of another component", "ICE43", second_registry_owner),
    ("the shortcut's component keyed by HKLM", "ICE43", lambda t: keypath_registry(t).update(Root=2)),
    ("an HKCU key path beside an all-users shortcut", "ICE57", lambda t: keypath_registry(t).update(Root=1)),
    ("an HKCU value in the program's component", "ICE57",
     lambda t: add(t, "Registry", Registry="UserSetting", Root=1, Key="Software\\Minamosha\\TypeSaber",
                   Name="Mode", Value="#1", Component_="Program")),
    ("a folder of its own in the Start menu, never removed", "ICE64",
     lambda t: new_menu_folder(t, "TypeSaberMenu", removed=False)),
    ("the shortcut's folder a public property in the Start menu", "ICE90",
     lambda t: new_menu_folder(t, "MENUFOLDER", removed=True)),
    ("the documents in the user's Documents folder", "ICE91", lambda t: documents_in(t, "PersonalFolder")),
    ("the shortcut on the user's Send To menu", "ICE91",
     lambda t: t["Shortcut"].rows[0].update(Directory_="SendToFolder")),
]


def main(argv):
    if len(argv) != 2:
        print("usage: %s MSI" % argv[0], file=sys.stderr)
        return 2
    good = rules.load(argv[1])
    found = rules.check(good)
    if found:
        print("the package itself fails: %s" % found)
        return 1
    failed = 0
    for what, rule, breakage in CASES:
        tables = copy.deepcopy(good)
        breakage(tables)
        caught = [msg for r, msg in rules.check(tables) if r == rule]
        if caught:
            print("ok   %s catches %s: %s" % (rule, what, caught[0]))
        else:
            print("FAIL %s passes %s" % (rule, what))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
