#!/usr/bin/env python3
"""Writes ladder-file fixtures of several format versions, the version-143 file that reading
and rewriting each must give, and its letter-code text, from the byte layout alone."""
import struct
import sys
from pathlib import Path


def u8(v): return struct.pack('<B', v)
def i16(v): return struct.pack('<h', v)
def i32(v): return struct.pack('<i', v)
def short(s): b = s.encode('latin-1')[:255]; return u8(len(b)) + b
def long_(s): b = s.encode('latin-1'); return i32(len(b)) + b


# The program, in stored notation (operands as the file holds them). Elements are tuples.
def contact(text, neg=False, comment=''): return ('contact', text, neg, comment)
def operand(text): return ('operand', text)
def box(kind, name, pins, instance='', outputs=(), comment=''):
    return ('box', kind, name, list(pins), instance, list(outputs), comment)
def assign(inner, coils): return ('assign', inner, list(coils))
def rung(inp, coils, further=()): return ('rung', inp, list(coils), list(further))
def serial(*c): return ('serial', list(c))
def parallel(*c): return ('parallel', list(c))
def coil(text, flags=0, comment=''): return (flags, text, comment)

JUMP, SETRESET, NEG = 0x04, 0x02, 0x01


def program(version):
    """The sample program as far as the version can hold it."""
    old = version <= 0
    further1 = [] if version < 14 else [
        assign(box(4 if version <= 27 else 2, '@+', [operand('MW1'), operand('@5')]),
               [coil('MW2')])]
    net1 = ('START', 'first line\r\nsecond line',
            rung(serial(contact('E1.0'), contact(':STOP;', True, 'stop button')),
                 [coil(':LAMP;', 0, 'lamp'), coil(':MOTOR;', NEG if old else SETRESET)],
                 further1))
    net2 = ('', '', rung(None, [coil(':OUT2;', NEG), coil(':START;', NEG if old else JUMP)]))
    if version < 14:
        further3 = []
    else:
        timer = box(5, '@TIMER', [operand('@100')], instance='T1')
        module = box(5, ':MYMOD;', [operand('@1'), operand(':;'), operand('@2')],
                     instance=':INST;', outputs=[coil(':RES;')],
                     comment='calls MYMOD' if version >= 141 else '')
        further3 = [assign(timer, []), module]
    net3 = ('', 'end\n', rung(parallel(contact(':A;'), None, contact(':B;')),
                             [coil(':OUT;')], further3))
    net4 = ('', '', rung(serial(contact(':X;'), box(5, '@TIMER', [operand('@7')], instance='T2')),
                         [coil(':Y;')]))
    return [net1, net2, net3, net4]


class Writer:
    def __init__(self, version):
        self.v = version

    def kind(self, code, neg=False, last=False):
        return u8(code | (0x40 if last else 0) | (0x80 if neg else 0))

    def coils(self, coils):
        n = len(coils)
        out = u8(n) if 1 <= self.v <= 61 else i16(n)
        for flags, text, comment in coils:
            out += i16(flags) if self.v <= 0 else u8(flags)
            out += short(f'(*{comment}*){text}' if comment else text)
        return out

    def elist(self, items):
        if not items:
            return b'\xff'
        out = b''
        for k, e in enumerate(items):
            last = k == len(items) - 1
            out += (b'\x40' if last else b'\x00') if e is None else self.element(e, last)
        return out

    def single(self, e):
        return b'\x00' if e is None else self.element(e, False)

    def element(self, e, last):
        t = e[0]
        old = self.v <= 0
        if t == 'contact':
            _, text, neg, comment = e
            return self.kind(11, neg, last) + short(f'(*{comment}*){text}' if comment else text)
        if t == 'operand':
            if old:
                return self.kind(1, False, last) + i16(0) + long_(e[1])
            return self.kind(1, False, last) + short(e[1])
        if t == 'box':
            _, kind, name, pins, inst, outs, comment = e
            out = self.kind(kind, False, last)
            if old:
                if kind == 5:
                    out += long_(inst)
                out += i16(len(pins)) + b''.join(self.element(p, False) for p in pins)
                out += i16(0) + long_(name)
                return out + (self.coils(outs) if kind == 5 else b'')
            if kind == 5:
                out += short(inst)
            out += self.elist(pins) + short(name)
            if kind == 5:
                out += self.coils(outs) + (i32(0) if self.v >= 54 else b'')
            return out + (short(comment) if self.v >= 141 else b'')
        if t == 'assign':
            _, inner, coils = e
            return (self.kind(3, False, last) + self.single(inner) +
                    (i16(0) if old else b'') + self.coils(coils))
        if t == 'rung':
            _, inp, coils, further = e
            out = self.kind(8, False, last)
            if self.v >= 14:
                out += self.elist(further)
            return out + self.single(inp) + self.coils(coils)
        if t in ('serial', 'parallel'):
            return self.kind(9 if t == 'serial' else 10, False, last) + self.elist(e[1])
        raise ValueError(t)

    def network(self, label, comment, root):
        if self.v <= 0:
            head = (b'\x7f' + long_(comment) if comment else b'') + long_(label)
        else:
            head = long_(comment) + short(label)
        return head + self.single(root)

    def file(self, nets, marker=True, zoom=120, lines=()):
        out = (i16(-1) + i16(self.v) + i16(len(nets))) if marker else i16(len(nets))
        out += b''.join(self.network(*n) for n in nets)
        if self.v >= 82:
            out += i32(zoom)
        if self.v >= 143:
            out += b''.join(i32(x) for x in lines)
        return out


# --- the letter-code text, from the same program ---------------------------------------------

def empty_text(stored):
    """Old files store an empty operand as ':;'; it reads as empty and is written as ''."""
    return stored in (':;', '')


def display_box(name):
    return name[1:] if name.startswith('@') else name


def pin_text(e):
    if e is None:
        return ''
    if e[0] == 'operand':
        return e[1]  # the stored notation: constants are "@" and the value already
    return emit(e, [])


def emit(e, lines, buf=None):
    """Appends the element's text; returns the open piece of the current line."""
    raise NotImplementedError


class Text:
    def __init__(self):
        self.lines = []
        self.piece = ''

    def write(self, s): self.piece += s
    def line(self, s=''): self.lines.append(self.piece + s); self.piece = ''


def out_element(e, t, in_assign_coils=None):
    k = e[0]
    if k == 'contact':
        _, text, neg, comment = e
        t.line(('n ' if neg else ' ') + text + (f' "{comment}' if comment else ''))
    elif k in ('serial', 'parallel'):
        t.write('(')
        first = True
        for c in e[1]:
            if c is None:
                continue
            if not first:
                t.write('u' if k == 'serial' else 'o')
            first = False
            out_element(c, t)
        t.line(')')
    elif k == 'operand':
        t.write(e[1])
    elif k == 'box':
        _, kind, name, pins, inst, outs, comment = e
        shown = display_box(name)
        if shown in ('+', '-', '*', '/'):
            t.write('l(')
            for i, p in enumerate(pins):
                if p is not None:
                    out_element(p, t)
                if i == 0:
                    t.write(shown)
        elif name == '@TIMER':
            t.line('s' + inst)
            if pins:
                if pins[0] is None or pins[0][0] == 'operand' and empty_text(pins[0][1]):
                    t.line()
                else:
                    t.write('m'); out_element(pins[0], t); t.line()
        elif kind == 5:
            t.line(name)
            for i, p in enumerate(pins):
                empty = p is None or (p[0] == 'operand' and empty_text(p[1]))
                if not empty:
                    t.write('m'); out_element(p, t); t.line()
                    continue
                nxt = pins[i + 1] if i + 1 < len(pins) else None
                if nxt is not None and nxt[0] == 'operand' and not empty_text(nxt[1]):
                    t.line(f'mO{i + 32}')
                    continue
                break
            for c, (flags, text, _) in enumerate(outs):
                if not empty_text(text):
                    t.line(f'l(O{c + 33} q{text})')
    elif k == 'assign':
        _, inner, coils = e
        out_element(inner, t)
        if inner[0] == 'box' and inner[2] == '@TIMER':
            return
        for flags, text, _ in coils:
            if empty_text(text):
                break
            t.write(' q' + text)
        t.line(')')
    elif k == 'rung':
        _, inp, coils, further = e
        t.write('w')
        if inp is None:
            t.line('a')
        else:
            out_element(inp, t)
        last = coils[-1] if coils else None
        skip = last is not None and last[0] & (JUMP | 0x08)
        for i, (flags, text, comment) in enumerate(coils):
            if i == len(coils) - 1 and skip:
                continue
            if flags & SETRESET:
                letters = 'r' if flags & NEG else 's'
            elif flags & 0x10:
                letters = 'i' if flags & NEG else 'j'
            else:
                letters = 'qn' if flags & NEG else 'q'
            t.line(f'{letters} {text}' + (f' "{comment}' if comment else ''))
        for f in further:
            out_element(f, t)
        if last is not None and last[0] & JUMP:
            label = last[1][1:-1] if last[1].startswith(':') else last[1]
            t.line(f'b {label};')


def out_text(nets):
    t = Text()
    table = []
    for i, (label, comment, root) in enumerate(nets):
        table.append(len(t.lines))
        t.line()
        t.line('""*** %04d ***' % (i + 1))
        if label:
            t.line('#' + label[:9] + ';')
        rest = comment
        while rest:
            for sep in ('\r\n', '\r', '\n'):
                pass
            cut = min([p for p in (rest.find('\r'), rest.find('\n')) if p >= 0], default=-1)
            if cut < 0:
                t.line('""' + rest); break
            t.line('""' + rest[:cut])
            step = 2 if rest[cut:cut + 2] == '\r\n' else 1
            rest = rest[cut + step:]
        out_element(root, t)
    return ''.join(l + '\r\n' for l in t.lines), table


def rewritten(version):
    """What the reader keeps of the program, written again as version 143."""
    nets = program(version)

    def fix(e):
        if e is None:
            return None
        k = e[0]
        if k == 'box':
            _, kind, name, pins, inst, outs, comment = e
            kind = 2 if display_box(name) in ('+', '-', '*', '/') else kind
            return ('box', kind, name, [fix(p) for p in pins], inst, outs, comment)
        if k == 'assign':
            return ('assign', fix(e[1]), e[2])
        if k == 'rung':
            return ('rung', fix(e[1]), e[2], [fix(f) for f in e[3]])
        if k in ('serial', 'parallel'):
            return (k, [fix(c) for c in e[1]])
        if k == 'operand' and empty_text(e[1]):
            return ('operand', '')
        return e
    return [(l, c, fix(r)) for l, c, r in nets]


VERSIONS = [(0, True), (27, True), (40, True), (81, True), (140, False), (142, True),
            (143, True)]


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for version, marker in VERSIONS:
        nets = program(version)
        zoom = 120 if version >= 82 or not marker else 100
        text, table = out_text(nets)
        name = f'v{version}' + ('' if marker else '_nomarker')
        (folder / f'{name}.KOP').write_bytes(
            Writer(version).file(nets, marker, zoom, table))
        again = rewritten(version)
        text, table = out_text(again)
        (folder / f'{name}.expect.KOP').write_bytes(Writer(143).file(again, True, zoom, table))
        (folder / f'{name}.expect.OUT').write_bytes(text.encode('latin-1'))
    # The two examples of the format notes.
    (folder / 'empty.expect.KOP').write_bytes(Writer(143).file([], True, 100, []))
    one = [('', '', rung(contact(':START;'), [coil(':LAMP;')]))]
    text, table = out_text(one)
    (folder / 'one.expect.KOP').write_bytes(Writer(143).file(one, True, 100, table))
    (folder / 'one.expect.OUT').write_bytes(text.encode('latin-1'))


if __name__ == '__main__':
    main(sys.argv[1])
