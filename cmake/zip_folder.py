#!/usr/bin/python3
"""Packs a folder into a zip that is the same bytes wherever and whenever it is made:
zip_folder.py ZIP FOLDER. The entries are the folder (as its own name) and everything under it,
in the order of their names, every one dated SOURCE_DATE_EPOCH (the zip's earliest date, 1980,
when that is unset) and with the modes 0755 for folders and 0644 for files, whatever the umask
and the owner; nothing else of the files' own goes in."""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: zip_folder.py ZIP FOLDER")
    zip_path, folder = sys.argv[1], os.path.normpath(sys.argv[2])
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    date = time.gmtime(int(epoch))[:6] if epoch else (1980, 1, 1, 0, 0, 0)
    date = max(date, (1980, 1, 1, 0, 0, 0))
    base = os.path.dirname(folder)
    entries = []
    for top, folders, files in os.walk(folder):
        entries.append((os.path.relpath(top, base) + "/", None))
        for name in files:
            path = os.path.join(top, name)
            entries.append((os.path.relpath(path, base), path))
    entries.sort()
    with zipfile.ZipFile(zip_path + ".part", "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name.replace(os.sep, "/"), date)
            info.create_system = 3
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)
    os.replace(zip_path + ".part", zip_path)


main()
