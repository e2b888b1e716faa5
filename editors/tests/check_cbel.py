#!/usr/bin/env python3
"""Independent reader of C.BEL: checks the record layout and prints one line per record."""
import struct
import sys

REC = struct.Struct("<B9sB9sB36sB6s")  # 64 bytes


def text(b):
    return "".join(chr(c) if 32 <= c < 127 else "\\x%02X" % c for c in b)


def main(path):
    data = open(path, "rb").read()
    if len(data) % REC.size:
        print("size %d is not a multiple of %d" % (len(data), REC.size))
        return 2
    for i in range(len(data) // REC.size):
        ol, op, sl, sym, cl, com, zero, tail = REC.unpack_from(data, i * REC.size)
        for n, width, field in ((ol, 9, op), (sl, 9, sym), (cl, 36, com)):
            if n > width or field[n:] != b" " * (width - n):
                print("record %d: bad field %r" % (i, field))
                return 3
        if zero != 0 or tail != b" " * 6:
            print("record %d: bad trailer" % i)
            return 4
        print("%s|%s|%s" % (text(op[:ol]), text(sym[:sl]), text(com[:cl])))
    return 0


sys.exit(main(sys.argv[1]))
