#!/usr/bin/env python3
"""Finishes the browser build's site after emscripten has written the page,
typesaber.js and typesaber.wasm into it:

    python3 web/site.py SITE_DIR ICON_DIR
    python3 web/site.py --worker SITE_DIR    only sw.js, for the files now there

- the web app manifest and its icons (ICON_DIR holds make_icon's
  <n>x<n>/apps/typesaber.png: 32 for the favicon, 192 and 512 for the app);
- typesaber-wasm.js, the module inlined for a page opened from the disk,
  where browsers refuse to fetch a file beside the page;
- sw.js, the offline worker, with the digest of each file it keeps and a
  version made from them;
- a .gz and a .br beside each file, for servers that send them as they are
  (nginx's gzip_static and brotli_static, Apache's MultiViews).
"""
import base64
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

WEB = os.path.dirname(os.path.abspath(__file__))
ICONS = {32: "icon-32.png", 192: "icon-192.png", 512: "icon-512.png"}
# What the offline worker keeps: all the page needs over http.
OFFLINE = ["index.html", "typesaber.js", "typesaber.wasm", "manifest.webmanifest"] + list(ICONS.values())


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def inline_module(site):
    wasm = open(os.path.join(site, "typesaber.wasm"), "rb").read()
    text = ("// The module of typesaber.wasm, for a page opened from the disk (index.html loads it there).\n"
            "var Module = typeof Module != 'undefined' ? Module : {};\n"
            "Module['wasmBinary'] = Uint8Array.from(atob('" + base64.b64encode(wasm).decode("ascii") +
            "'), function (c) { return c.charCodeAt(0); });\n")
    write(os.path.join(site, "typesaber-wasm.js"), text.encode("ascii"))


def service_worker(site):
    template = open(os.path.join(WEB, "sw.js"), encoding="utf-8").read()
    digests = {name: base64.b64encode(hashlib.sha256(open(os.path.join(site, name), "rb").read()).digest())
               .decode("ascii") for name in OFFLINE}
    listed = json.dumps(digests, indent=2)
    # A change to the worker itself is a new version too.
    version = hashlib.sha256((template + listed).encode("utf-8")).hexdigest()[:16]
    text = template.replace("@VERSION@", version).replace("@DIGESTS@", listed)
    write(os.path.join(site, "sw.js"), text.encode("utf-8"))


def compress(site):
    brotli = shutil.which("brotli")
    if brotli is None:
        sys.exit("web/site.py: brotli is not installed (bash scripts/setup.sh installs it)")
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if name.endswith((".gz", ".br")) or not os.path.isfile(path):
            continue
        data = open(path, "rb").read()
        write(path + ".gz", gzip.compress(data, compresslevel=9, mtime=0))
        subprocess.run([brotli, "-f", "-q", "11", "-o", path + ".br", path], check=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--worker":
        service_worker(sys.argv[2])
        return
    if len(sys.argv) != 3:
        sys.exit("usage: site.py SITE_DIR ICON_DIR | site.py --worker SITE_DIR")
    site, icons = sys.argv[1], sys.argv[2]
    for name in os.listdir(site):
        if name.endswith((".gz", ".br")):
            os.remove(os.path.join(site, name))
    for size, name in ICONS.items():
        shutil.copyfile(os.path.join(icons, f"{size}x{size}", "apps", "typesaber.png"), os.path.join(site, name))
    shutil.copyfile(os.path.join(WEB, "manifest.webmanifest"), os.path.join(site, "manifest.webmanifest"))
    inline_module(site)
    service_worker(site)
    compress(site)


if __name__ == "__main__":
    main()
