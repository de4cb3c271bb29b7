#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the adaptive layout out of a picture, written from docs/adaptive-layout.md alone.

    read_adaptive.py PICTURE KEY_PICTURE [PASSPHRASE_FILE] > envelope.age

Writes the hidden envelope (an age file) to standard output; exit status 1 when the picture
holds nothing for these keys. Works on whole arrays (numpy), a segment at a time.
"""
import hashlib
import sys

import numpy as np
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
from PIL import Image

MASK64 = (1 << 64) - 1
MASK32 = (1 << 32) - 1
HEADER_ELEMENTS = 3072
SEGMENT_ELEMENTS = 1 << 19
HEIGHT = 7


def values_bottom_up(path):
    """Width, height and the colour values, rows bottom first, red, green, blue per pixel."""
    picture = Image.open(path)
    transparent = picture.info.get("transparency")
    rgb = picture.convert("RGB")
    width, height = rgb.size
    raw = rgb.tobytes()
    rows = [raw[3 * width * y:3 * width * (y + 1)] for y in range(height)]
    outside = None
    if isinstance(transparent, tuple) and len(transparent) == 3:
        outside = bytes(transparent)
    return width, height, b"".join(reversed(rows)), outside


def seal_key(path):
    width, height, values, outside = values_bottom_up(path)
    h = hashlib.blake2b(digest_size=32)
    h.update(b"Velmoor seal key 1")
    h.update(width.to_bytes(4, "little") + height.to_bytes(4, "little"))
    h.update(values)
    if width != height:
        h.update(outside if outside is not None else values[0:3])
    return h.digest()


def layout_keys(seal, passphrase=None):
    h = hashlib.blake2b(digest_size=32, key=seal)
    h.update(b"Velmoor adaptive layout key 1")
    h.update(b"\x01" if passphrase else b"\x00")
    if passphrase:
        salt = hashlib.blake2b(b"Velmoor adaptive passphrase salt 1", digest_size=16,
                               key=seal).digest()
        h.update(hashlib.scrypt(passphrase, salt=salt, n=65536, r=8, p=1, dklen=32,
                                maxmem=128 * 1024 * 1024))
    layout = h.digest()
    order = hashlib.blake2b(b"Velmoor adaptive order 1", digest_size=32, key=layout).digest()
    whitening = hashlib.blake2b(b"Velmoor adaptive whitening 1", digest_size=32,
                                key=layout).digest()
    return order, whitening


def mix64(z):
    z = ((z ^ (z >> 30)) * 0xbf58476d1ce4e5b9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94d049bb133111eb) & MASK64
    return z ^ (z >> 31)


def mix32(z):
    z ^= z >> 16
    z = (z * 0x7feb352d) & MASK32
    z ^= z >> 15
    z = (z * 0x846ca68b) & MASK32
    return z ^ (z >> 16)


class KeyedOrder:
    def __init__(self, order_key, n):
        self.n = n
        t = max(2, (n - 1).bit_length())
        self.p = t // 2
        self.a = 1 << self.p
        self.b = -(-n // self.a)
        self.low_keys = [int.from_bytes(order_key[8 * r:8 * r + 4], "little") for r in range(4)]
        self.high_keys = [int.from_bytes(order_key[8 * r + 4:8 * r + 8], "little")
                          for r in range(4)]

    def permute(self, x):
        """permute(x) of an array of indices (unsigned 64-bit)."""
        u, v = x % self.a, x // self.a
        for r in range(4):
            u = (u + (mix32(v ^ self.low_keys[r]) >> (32 - self.p))) % self.a
            v = (v + (mix32(u ^ self.high_keys[r]) * self.b >> 32)) % self.b
        return v * self.a + u

    def places(self, begin, end):
        """The elements at places begin .. end - 1."""
        x = self.permute(np.arange(begin, end, dtype=np.uint64))
        outside = x >= self.n
        while outside.any():
            x[outside] = self.permute(x[outside])
            outside = x >= self.n
        return x


def syndrome(bits, m):
    """The m message bits the lowest bits `bits` carry (one segment)."""
    n = len(bits)
    if m == 0:
        return np.zeros(0, dtype=np.uint8)
    w = (n + m - 1) // m
    s = ((HEIGHT << 32) ^ w) & MASK64
    ends = 1 | (1 << (HEIGHT - 1))
    columns = np.array([(mix64((s + (p + 1) * 0x9e3779b97f4a7c15) & MASK64)
                         & ((1 << HEIGHT) - 1)) | ends for p in range(w)], dtype=np.uint64)
    # Block i: elements i n / m .. (i + 1) n / m - 1; the element at position q has column q.
    starts = np.array([i * n // m for i in range(m)], dtype=np.int64)
    lengths = np.diff(np.append(starts, n))
    positions = np.arange(n) - np.repeat(starts, lengths)
    ones = np.where(np.asarray(bits) & 1 == 1, columns[positions], np.uint64(0))
    # What block i's ones add to the state; bit r of it lands in message bit i + r.
    added = np.bitwise_xor.reduceat(ones, starts)
    message = np.zeros(m, dtype=np.uint64)
    for r in range(min(HEIGHT, m)):
        message[r:] ^= (added[:m - r] >> np.uint64(r)) & np.uint64(1)
    return message.astype(np.uint8)


def to_bytes(bits):
    return np.packbits(np.asarray(bits, dtype=np.uint8), bitorder="little").tobytes()


def keystream(key, length):
    return Cipher(algorithms.ChaCha20(key, bytes(16)), mode=None).encryptor().update(
        bytes(length))


def read(picture, key_picture, passphrase=None):
    """The hidden envelope's bytes, or None."""
    _, _, values, _ = values_bottom_up(picture)
    return read_elements(values, *layout_keys(seal_key(key_picture), passphrase))


def read_elements(values, order_key, whitening_key):
    """The envelope the elements' lowest bits carry under these keys, or None."""
    low = np.frombuffer(bytes(values), dtype=np.uint8) & 1
    n = len(low)
    if n <= HEADER_ELEMENTS:
        return None
    order = KeyedOrder(order_key, n)
    low_bits = lambda begin, end: low[order.places(begin, end)]
    header = bytes(a ^ b for a, b in zip(to_bytes(syndrome(low_bits(0, HEADER_ELEMENTS), 96)),
                                         keystream(whitening_key, 12)))
    if header[:8] != bytes(8):
        return None
    length = int.from_bytes(header[8:12], "little")
    body = n - HEADER_ELEMENTS
    if length > 4 * body // 80:
        return None
    m = 8 * length
    segments = max(1, -(-body // SEGMENT_ELEMENTS))
    bits = []
    for k in range(segments):
        begin, end = HEADER_ELEMENTS + k * body // segments, HEADER_ELEMENTS + (k + 1) * body // segments
        bits.append(syndrome(low_bits(begin, end), (k + 1) * m // segments - k * m // segments))
    stream = keystream(whitening_key, 12 + length)
    return bytes(a ^ b for a, b in zip(to_bytes(np.concatenate(bits)), stream[12:]))


def main(reader=read):
    """PICTURE KEY_PICTURE [PASSPHRASE_FILE]: the envelope `reader` finds, on standard output."""
    passphrase = None
    if len(sys.argv) > 3:
        with open(sys.argv[3], "rb") as f:
            passphrase = f.readline().rstrip(b"\r\n")
    envelope = reader(sys.argv[1], sys.argv[2], passphrase)
    if envelope is None:
        print("no hidden file for these keys", file=sys.stderr)
        return 1
    sys.stdout.buffer.write(envelope)
    return 0


if __name__ == "__main__":
    sys.exit(main())
