#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A second, deliberately plain implementation of hiding, used to cross-check the program.

Reads a carrier and a key picture as binary PPM (P6, maxval 255), hides a message file and
writes the result as P6, computing every step the slow and obvious way: the key digest over the
swapped grid, both generators, the bit pool and key stream, the bias offset, the key tables,
the permutations, the cipher units and the bit placement. With --seal it also writes the seal
as the README lays it out, when the record leaves room for it.

usage: reference_hide.py [--seal] CARRIER.ppm KEY.ppm MESSAGE OUTPUT.ppm
"""
import hashlib
import sys

SIGNATURE = b"VLMR21"
MASK32 = 0xFFFFFFFF


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 2
    assert data[:2] == b"P6"
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while data[at:at + 1] != b"\n":
                at += 1
            continue
        start = at
        while data[at:at + 1].isdigit():
            at += 1
        fields.append(int(data[start:at]))
    width, height, maxval = fields
    assert maxval == 255
    at += 1
    rows = []  # rows[y] with y = 0 the bottom row; each a list of [r, g, b]
    for top in range(height):
        row = []
        for x in range(width):
            o = at + (top * width + x) * 3
            row.append(list(data[o:o + 3]))
        rows.append(row)
    rows.reverse()
    return width, height, rows


def write_ppm(path, width, height, rows):
    out = bytearray(b"P6\n%d %d\n255\n" % (width, height))
    for y in reversed(range(height)):
        for x in range(width):
            out += bytes(rows[y][x])
    open(path, "wb").write(out)


def to_int32(v):
    v &= MASK32
    return v - (1 << 32) if v & 0x80000000 else v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Key:
    def __init__(self, width, height, rows):
        self.w, self.h, self.rows = width, height, rows
        self.bias = 0

    def colour(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.rows[y][x]
        return self.rows[0][0]  # PPM has no transparent colour

    # --- generators
    def next_uniform(self):
        k = trunc_div(self.s1, 53668)
        self.s1 = 40014 * (self.s1 - 53668 * k) - 12211 * k
        if self.s1 < 0:
            self.s1 += 2147483563
        k = trunc_div(self.s2, 52774)
        self.s2 = 40692 * (self.s2 - 52774 * k) - 3791 * k
        if self.s2 < 0:
            self.s2 += 2147483399
        z = self.s1 - self.s2
        if z < 1:
            z += 2147483562
        return z * 4.656613e-10

    def next_rand(self):
        self.rand = (self.rand * 214013 + 2531011) & MASK32
        return (self.rand >> 16) & 0x7FFF

    def fill_selectors(self):
        self.selectors = [self.next_rand() & 0xFF for _ in range(800)]
        self.pool_fills = 0

    def refill_pool(self):
        if self.pool_fills >= 8:
            self.fill_selectors()
        b = self.bias & 0xFF
        self.pool = []
        for _ in range(11):
            x = int(self.next_uniform() * self.w)
            y = int(self.next_uniform() * self.h)
            r, g, bl = self.colour(x, y)
            self.pool += [(r + b) % 256, (g + b) % 256, (bl + b) % 256]
        self.pos = 0
        self.pool_fills += 1

    def next_key_byte(self):
        if self.pos >= 800:
            self.refill_pool()
        result = 0
        for k in range(8):
            n = self.selectors[self.pos + k]
            result += ((self.pool[n // 8] >> (n % 8)) & 1) << k
        self.pos += 8
        return result

    # --- whole-picture computations
    def digest(self):
        rg = bg = rgb = 0
        for a in range(self.h):
            for b in range(self.w):
                r, g, bl = self.colour(a, b)
                rg = (rg + r * g) & MASK32
                bg = (bg + bl * g) & MASK32
                rgb = (rgb + r + g + bl) & MASK32
        return rg, bg, rgb

    def find_bias(self):
        count = [0.0] * 256
        for y in range(self.h):
            for x in range(self.w):
                for v in self.colour(x, y):
                    count[v] += 1.0
        n = float((3 * self.w * self.h) & MASK32)
        pct = [(count[k] / n) * 100 for k in range(256)]
        e = []
        for j in range(255):
            s = 0.0
            for k in range(256):
                s = s + bin((k + j) % 256).count("1") * pct[k]
            e.append(0.125 * s)
        best, d = 0, abs(50 - e[0])
        for j in range(1, 255):
            if abs(50 - e[j]) < d:
                d, best = abs(50 - e[j]), j
        return -1 if d > 1.0 else best

    def build_tables(self):
        counts = [[0] * 256 for _ in range(3)]
        sums = [[0] * 256 for _ in range(3)]
        for y in range(self.h):
            for x in range(self.w):
                for c, v in enumerate(self.colour(x, y)):
                    counts[c][v] += 1
                    sums[c][v] = (sums[c][v] + x + y) & MASK32
        self.tables = [[0] * 256 for _ in range(3)]
        for v in range(256):
            for c in range(3):
                self.tables[c][v] = (counts[c][v] + sums[c][v]) % 256
            for c in range(3):
                if self.tables[c][v] == 0:
                    self.tables[c][v] = self.next_key_byte()
        n = float((self.w * self.h) & MASK32)
        return all(sum(1 for v in range(256) if (counts[c][v] / n) * 100 > 0.05) >= 50
                   for c in range(3))

    def seed(self):
        self.s1, self.s2 = to_int32(self.sum_rg), to_int32(self.sum_bg)
        self.rand = self.sum_rgb
        self.fill_selectors()
        self.refill_pool()

    def derive(self):
        self.sum_rg, self.sum_bg, self.sum_rgb = self.digest()
        self.seed()
        self.bias = self.find_bias()
        tables_ok = self.build_tables()
        return self.bias >= 0 and tables_ok

    def rebuild(self):
        self.seed()
        return self.build_tables()


def permutation(key, a, b, n):
    p = [-1] * n
    for i in range(n):
        j = (a[i] ^ b[i]) % n
        while p[j] != -1:
            j = 0 if j == n - 1 else j + 1
        p[j] = i
    for j in range(n):
        k = key.next_key_byte()
        if (a[j] + b[j]) % 2 == 1:
            b[j] ^= k
        else:
            a[j] ^= k
    return p


def encipher_unit(key, u):
    n = len(u)
    t1, t2, t3 = key.tables
    s = permutation(key, t1, t2, 256)
    t = permutation(key, t2, t3, n)
    y = [0] * n
    for k in range(n):
        y[t[k]] = s[u[k]]
    return [y[i] ^ key.next_key_byte() for i in range(n)]


def seal_key(width, height, rows):
    h = hashlib.blake2b(b"Velmoor seal key 1", digest_size=32)
    h.update(width.to_bytes(4, "little") + height.to_bytes(4, "little"))
    for y in range(height):
        for x in range(width):
            h.update(bytes(rows[y][x]))
    if width != height:
        h.update(bytes(rows[0][0]))  # PPM has no transparent colour
    return h.digest()


def seal(key, stored):
    marker = hashlib.blake2b(b"Velmoor seal marker 1", digest_size=8, key=key).digest()
    tagged = b"Velmoor seal tag 1" + len(stored).to_bytes(8, "little")
    tagged += bytes(stored[:14]) + bytes(stored[15:])
    return marker + hashlib.blake2b(tagged, digest_size=16, key=key).digest()


def place(rows, width, i, byte):
    g, channel = i // 3, i % 3
    for k in range(8):
        r = 8 * g + k
        x, y = r % width, r // width
        v = rows[y][x][channel]
        rows[y][x][channel] = (v & 0xFE) | ((byte >> k) & 1)


def hide(carrier, key_picture, message, ext, sealed=False):
    width, height, rows = carrier
    key = Key(*key_picture)
    assert key.derive(), "key picture refused"
    capacity = 3 * ((width * height) // 8 - 7)
    assert width >= 90 and len(message) < capacity
    m = len(message)
    ext = (ext.encode()[:3] + b"\0\0\0")[:3]
    record = list(SIGNATURE + ext + b"\0" + m.to_bytes(4, "little") + b"A" + message)
    assert key.rebuild()
    out = encipher_unit(key, record[0:6])
    out += encipher_unit(key, record[6:9] + [0])
    out += encipher_unit(key, record[10:14])
    out.append(65)
    for start in range(15, len(record), 256):
        out += encipher_unit(key, record[start:start + 256])
    for i, byte in enumerate(out):
        place(rows, width, i, byte)
    usable = (width * height - 1) // 8
    if sealed and (len(out) + 2) // 3 <= usable - 8:
        for j, byte in enumerate(seal(seal_key(*key_picture), out)):
            place(rows, width, 3 * (usable - 8) + j, byte)
    return rows


def main():
    args = sys.argv[1:]
    sealed = args[:1] == ["--seal"]
    carrier_path, key_path, message_path, output_path = args[1:5] if sealed else args[0:4]
    carrier = read_ppm(carrier_path)
    name = message_path.rsplit("/", 1)[-1]
    ext = name.rsplit(".", 1)[1] if "." in name else ""
    rows = hide(carrier, read_ppm(key_path), open(message_path, "rb").read(), ext, sealed)
    write_ppm(output_path, carrier[0], carrier[1], rows)


if __name__ == "__main__":
    main()
