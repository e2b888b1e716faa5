#!/usr/bin/env python3
"""An independent reader of the remote-I/O controller image: prints its fields as JSON, only
what differs from the defaults of the idle tables, or FAIL and a reason."""
import json
import struct
import sys


def main(path):
    data = open(path, 'rb').read()
    if len(data) < 1137:
        return 'FAIL short image %d' % len(data)
    mask = struct.unpack_from('<256H', data, 0)
    values = struct.unpack_from('<256H', data, 512)
    iw = struct.unpack_from('48B', data, 1024)
    ow = struct.unpack_from('48B', data, 1072)
    sysb = struct.unpack_from('8B', data, 1120)
    trace = struct.unpack_from('8B', data, 1128)
    (count,) = struct.unpack_from('B', data, 1136)
    pos = 1137
    slots = []
    slot = 0
    used = 0
    while pos < len(data):
        if slot >= 48:
            return 'FAIL entries past slot 47'
        if pos + 4 > len(data):
            return 'FAIL cut header at %d' % pos
        code, insize, outsize, pcount = struct.unpack_from('4B', data, pos)
        pos += 4
        if code == 0 and insize == 0 and outsize == 0 and pcount == 0:
            slot += 1
            continue
        if pcount > 64 or pos + pcount > len(data):
            return 'FAIL parameter bytes of slot %d' % slot
        params = data[pos:pos + pcount]
        pos += pcount
        slots.append({'slot': slot, 'code': code, 'in': insize, 'out': outsize,
                      'params': params.hex(' ')})
        used += 1
        slot += 1
    if used != count:
        return 'FAIL count %d but %d entries' % (count, used)
    out = {
        'size': len(data),
        'mask': {str(a): '%04x' % w for a, w in enumerate(mask) if w != 0xFFFF},
        'values': {str(a): '%04x' % w for a, w in enumerate(values) if w != 0},
        'iw': {str(n): s for n, s in enumerate(iw) if s},
        'ow': {str(n): s for n, s in enumerate(ow) if s},
        'sys': bytes(sysb).hex(' '),
        'trace': bytes(trace).hex(' '),
        'count': count,
        'modules': slots,
    }
    return json.dumps(out, sort_keys=True)


if __name__ == '__main__':
    print(main(sys.argv[1]))
