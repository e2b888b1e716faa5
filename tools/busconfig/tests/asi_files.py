#!/usr/bin/env python3
"""An independent reader of the AS-Interface project files, written from their layouts.

read DIR        prints one line per fact of ASIXKJ.CFG, ASIXKJ<n>.PRJ and ASICFG.BIN in DIR
golden DIR      writes the two-module golden project into DIR (how the files in golden/ came to be)
"""
import os
import struct
import sys

FIXED = {1: 0xD480, 2: 0xDC00, 3: 0xDC80, 4: 0xD400}
NONE = 0x1234


def find(folder, name):
    for entry in os.listdir(folder):
        if entry.upper() == name.upper():
            return os.path.join(folder, entry)
    return None


def slaves(table):
    io, ident, par = table[0:32], table[32:64], table[64:96]
    return [(a, io[a], ident[a], par[a]) for a in range(32) if not io[a] & 0x80]


def read(folder):
    out = []
    cfg = find(folder, "ASIXKJ.CFG")
    if cfg:
        b = open(cfg, "rb").read()
        assert len(b) == 11, "selection record of %d bytes" % len(b)
        module, w1, w2, w3, w4, tail = struct.unpack("<B4HH", b)
        words = ["-" if w == NONE else str(w) for w in (w1, w2, w3, w4)]
        out.append("selection module=%d words=%s tail=%04X" % (module, ",".join(words), tail))
    for m in range(1, 5):
        prj = find(folder, "ASIXKJ%d.PRJ" % m)
        if prj:
            b = open(prj, "rb").read()
            assert len(b) == 96
            for a, io, ident, par in slaves(b):
                out.append("module %d slave %d io=%X id=%X param=%X" % (m, a, io, ident, par))
    bin_ = find(folder, "ASICFG.BIN")
    if bin_:
        b = open(bin_, "rb").read()
        if b == b"\r\n":
            out.append("driver empty")
        else:
            assert len(b) % 83 == 0, "driver file of %d bytes" % len(b)
            for at in range(0, len(b), 83):
                r = b[at:at + 83]
                assert r[0:5] == b"RM42\0"
                count, module, fixed = r[5], r[6], struct.unpack("<H", r[7:9])[0]
                assert fixed == FIXED[module], "fixed word %04X" % fixed
                assert r[9:14] == b"\0" * 5
                bitmap = int.from_bytes(r[14:18], "little")
                out.append("record module=%d count=%d word=%d bitmap=%08X" % (module, count, r[18], bitmap))
                for a in range(32):
                    v, par = r[19 + a], r[51 + a]
                    if v != 0xFF:
                        out.append("record module=%d slave %d io=%X id=%X param=%X" % (module, a, v >> 4, v & 15, par))
                    assert (v != 0xFF) == bool(bitmap >> a & 1)
    return out


def table(entries):
    io, ident, par = [255] * 32, [0] * 32, [15] * 32
    for a, i, d, p in entries:
        io[a], ident[a], par[a] = i, d, p
    return bytes(io + ident + par)


def record(module, count, word, tab):
    io, ident, par = tab[0:32], tab[32:64], tab[64:96]
    bitmap = sum(1 << a for a in range(32) if not io[a] & 0x80)
    codes = bytes(0xFF if ((io[a] & 15) << 4) + ident[a] == 0xF0 else ((io[a] & 15) << 4) + ident[a] for a in range(32))
    return (b"RM42\0" + bytes([count, module]) + struct.pack("<H", FIXED[module]) + b"\0" * 5 +
            struct.pack("<I", bitmap) + bytes([word & 0xFF]) + codes + par)


def golden(folder):
    t1 = table([(5, 7, 1, 15)])
    t3 = table([(0, 8, 2, 15), (1, 0, 0xA, 3), (31, 0xE, 0xF, 0)])
    open(os.path.join(folder, "ASIXKJ.CFG"), "wb").write(struct.pack("<B4HH", 3, 0, NONE, 8, NONE, 0x2001))
    open(os.path.join(folder, "ASIXKJ1.PRJ"), "wb").write(t1)
    open(os.path.join(folder, "ASIXKJ3.PRJ"), "wb").write(t3)
    open(os.path.join(folder, "ASICFG.BIN"), "wb").write(record(1, 2, 0, t1) + record(3, 2, 8, t3))
    open(os.path.join(folder, "DRIVER._D_"), "wb").write(
        b"3 C:\\OTHER\\X.BIN\r\n5 KEEP\r\n7 C:\\PROJ\\P1\\ASICFG.BIN\r\n")


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print("\n".join(read(sys.argv[2])))
    elif sys.argv[1] == "golden":
        golden(sys.argv[2])
