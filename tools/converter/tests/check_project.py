#!/usr/bin/env python3
"""A second reader of a converted project: Project.ZQ4 through configparser, QXWQJV.BIN by its
layout (idle mask, idle values, slot starts, system and trace bytes, slot count, modules).
Usage: check_project.py <project folder> <expected target>"""
import configparser
import os
import struct
import sys


def fail(text):
    print("check_project:", text)
    sys.exit(1)


folder, target = sys.argv[1], sys.argv[2]
ini = configparser.ConfigParser(interpolation=None, strict=True)
ini.optionxform = str
with open(os.path.join(folder, "Project.ZQ4"), encoding="cp1252") as f:
    ini.read_file(f)
project = ini["PROJECT"]
if list(project.keys()) != ["COMMENT", "CREATED", "TARGET", "PASSWORD", "USE_MPRAM_IO", "TIMESTAMP"]:
    fail("PROJECT keys %r" % list(project.keys()))
if project["TARGET"] != target:
    fail("TARGET %r" % project["TARGET"])
if not project["CREATED"].startswith("Migrel: ") or project["PASSWORD"] != "":
    fail("CREATED or PASSWORD")
stamp = project["TIMESTAMP"]
if not (stamp.endswith("l") and stamp[:-1].isdigit()):
    fail("TIMESTAMP %r" % stamp)
settings = ini[target + "_SETTINGS"]
for key in ("RUN_MODE", "DOWNLOAD_STOP_PROGRAMS", "EXTERNAL_INPUT", "ERROR_PRGM", "EXTERNAL_OUTPUT",
            "KERNEL_IP_ADDRESS", "KERNEL_IP_SUBMASK", "KERNEL_COM_PORT", "DOWNLOAD_SRC", "DRIVE_STARTUP",
            "DRIVE_KERNEL", "DRIVE_PROJECT"):
    if key not in settings:
        fail("settings lack " + key)
int(settings["RUN_MODE"])
for key, value in ini["MODULES"].items() if ini.has_section("MODULES") else []:
    name, mark, _comment = value.split(",", 2)
    if mark not in ("0", "1") or not os.path.exists(os.path.join(folder, name)):
        fail("module %s=%s" % (key, value))
image = os.path.join(folder, "QXWQJV.BIN")
if target == "QXWX":
    data = open(image, "rb").read()
    mask = struct.unpack_from("<256H", data, 0)
    values = struct.unpack_from("<256H", data, 512)
    if any(m != 0xFFFF for m in mask) or any(values) or any(data[1024:1136]):
        fail("image tables")
    if data[1136] != 0 or len(data) != 1137:
        fail("image: %d slots, %d bytes" % (data[1136], len(data)))
    if ini.has_section(target + "_IO"):
        fail("QXWX has no IO section from the converter")
elif os.path.exists(image):
    fail("image written for " + target)
print("ok")
