#!/usr/bin/env python3
"""An independent reader of the fieldbus project files, written from their layouts.

read DIR     prints one line per fact of CR.CFG, CC.CFG, CR.TYP and CWARN.CFG in DIR
golden DIR   writes the golden project (participants 5 and 12, counter 8) into DIR
"""
import os
import struct
import sys


def find(folder, name):
    for entry in sorted(os.listdir(folder)):
        if entry.upper() == name.upper():
            return os.path.join(folder, entry)
    return None


def read(folder):
    out = []
    cfg = find(folder, "CR.CFG")
    if cfg:
        b = open(cfg, "rb").read()
        assert len(b) == 700, "CR.CFG of %d bytes" % len(b)
        out.append("counter %d" % b[2])
        rest = b[0:2] + b[3:7]
        assert rest == bytes(6), "record 0 holds more than the counter"
        for n in range(1, 100):
            code, w1, ew, w2, aw = struct.unpack("<BHBHB", b[7 * n:7 * n + 7])
            if code:
                out.append("participant %d code=%02X ew=%d aw=%d zero=%s" % (n, code, ew, aw, w1 == 0 and w2 == 0))
            else:
                assert b[7 * n:7 * n + 7] == bytes(7), "empty record %d with data" % n
    cc = find(folder, "CC.CFG")
    if cc:
        b = open(cc, "rb").read()
        assert len(b) % 40 == 0
        for i in range(0, len(b), 40):
            r = b[i:i + 40]
            assert r[0] == 0x32 and r[2] == 0x58
            out.append("comment %d %r" % (r[1], r[4:4 + r[3]].decode("latin-1")))
    typ = find(folder, "CR.TYP")
    if typ:
        b = open(typ, "rb").read()
        assert len(b) % 34 == 0
        for i in range(0, len(b), 34):
            r = b[i:i + 34]
            out.append("type %02X ew=%d aw=%d %r" % (r[0], r[1], r[2], r[4:4 + r[3]].decode("latin-1")))
    warn = find(folder, "CWARN.CFG")
    if warn:
        out.append("cwarn %d" % os.path.getsize(warn))
    return out


def golden(folder):
    cfg = bytearray(700)
    cfg[2] = 8
    cfg[35:42] = struct.pack("<BHBHB", 0x21, 0, 8, 0, 2)
    cfg[84:91] = struct.pack("<BHBHB", 0x41, 0, 1, 0, 1)
    open(os.path.join(folder, "CR.CFG"), "wb").write(cfg)
    cc = b""
    for n, text in ((5, b"Press line"), (12, b"Valve block")):
        cc += bytes([0x32, n, 0x58, len(text)]) + text + bytes(36 - len(text))
    open(os.path.join(folder, "CC.CFG"), "wb").write(cc)
    typ = b""
    for code, ew, aw, name in ((0x21, 255, 255, b"Compact I/O"), (0x41, 1, 1, b"Drive")):
        typ += bytes([code, ew, aw, len(name)]) + name + bytes(30 - len(name))
    open(os.path.join(folder, "CR.TYP"), "wb").write(typ)
    open(os.path.join(folder, "CWARN.CFG"), "wb").close()


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print("\n".join(read(sys.argv[2])))
    else:
        golden(sys.argv[2])
