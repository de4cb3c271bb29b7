#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The quantized DCT coefficients of a JPEG file, in plain Python and numpy.

For readers of a layout whose cover elements are a JPEG's coefficients, written from the JPEG
standard (ITU-T T.81) alone: baseline, extended sequential and progressive Huffman-coded files of
8-bit samples, with or without restart markers. Arithmetic-coded, lossless and hierarchical files
are refused. Written for clarity, not speed: Debian ships no Python library that exposes the
coefficients.

    components = read_coefficients(open("photo.jpg", "rb").read())
    components[0].coefficients[y, x, 8 * i + j]  # block (x, y), vertical frequency i, horizontal j

Run as a program, it prints each component as its width and height in blocks, then its 64
quantization steps, then every coefficient, blocks row by row, each in natural order.
"""
import sys
from dataclasses import dataclass

import numpy as np

# Position in the block (8 * row + column) of the k-th coefficient in zigzag order.
ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44,
          51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]


def ceil_div(a, b):
    return -(-a // b)


class JpegError(ValueError):
    """The file is not a JPEG this reader reads, or is damaged."""


@dataclass
class Component:
    ident: int
    h: int  # sampling factors
    v: int
    table: int  # quantization table number
    width_in_blocks: int = 0
    height_in_blocks: int = 0
    quantization: np.ndarray = None  # 64 steps, natural order
    coefficients: np.ndarray = None  # (height_in_blocks, width_in_blocks, 64), natural order
    dc_table: int = 0
    ac_table: int = 0


class Huffman:
    """A Huffman table decoded the standard's way (T.81 F.2.2.3): codes of each length in order."""

    def __init__(self, counts, symbols):
        self.symbols = symbols
        self.max_code = [-1] * 17
        self.first_index = [0] * 17
        self.first_code = [0] * 17
        code = index = 0
        for length in range(1, 17):
            self.first_index[length] = index
            self.first_code[length] = code
            code += counts[length - 1]
            index += counts[length - 1]
            self.max_code[length] = code - 1 if counts[length - 1] else -1
            code <<= 1

    def decode(self, bits):
        code = 0
        for length in range(1, 17):
            code = (code << 1) | bits.read(1)
            if code <= self.max_code[length]:
                return self.symbols[self.first_index[length] + code - self.first_code[length]]
        raise JpegError("a Huffman code that no table holds")


class Bits:
    """The bits of one entropy-coded segment (stuffed zero bytes removed), most significant first.
    Past its end it reads ones, as the fill bits are."""

    def __init__(self, data):
        self.text = "".join(f"{byte:08b}" for byte in data)
        self.at = 0

    def read(self, count):
        if count == 0:
            return 0
        piece = self.text[self.at:self.at + count]
        self.at += count
        if len(piece) < count:
            if self.at > len(self.text) + 64:
                raise JpegError("the data ends before the picture does")
            piece += "1" * (count - len(piece))
        return int(piece, 2)

    def receive(self, size):
        """A coefficient of `size` bits as T.81 F.2.2.1 codes it (EXTEND)."""
        value = self.read(size)
        return value if size == 0 or value >= 1 << (size - 1) else value - (1 << size) + 1


def segments(data, at):
    """The entropy-coded data from `at`: its restart intervals, unstuffed, and where it ends."""
    pieces, current = [], bytearray()
    while True:
        if at >= len(data):
            raise JpegError("the data ends before the picture does")
        byte = data[at]
        if byte != 0xFF:
            current.append(byte)
            at += 1
            continue
        marker = data[at + 1] if at + 1 < len(data) else None
        if marker == 0x00:
            current.append(0xFF)
            at += 2
        elif marker == 0xFF:
            at += 1  # fill byte before a marker
        elif marker is not None and 0xD0 <= marker <= 0xD7:
            pieces.append(bytes(current))
            current = bytearray()
            at += 2
        else:
            pieces.append(bytes(current))
            return pieces, at


class Reader:
    def __init__(self, data):
        self.data = data
        self.quantization = {}
        self.dc_tables, self.ac_tables = {}, {}
        self.components = []
        self.restart_interval = 0
        self.progressive = False
        self.width = self.height = 0
        self.eob_run = 0

    def u16(self, at):
        return self.data[at] << 8 | self.data[at + 1]

    def read(self):
        data = self.data
        if data[:2] != b"\xff\xd8":
            raise JpegError("not a JPEG file")
        at = 2
        while True:
            while at + 1 < len(data) and data[at] == 0xFF and data[at + 1] == 0xFF:
                at += 1  # fill bytes
            if at + 2 > len(data) or data[at] != 0xFF:
                raise JpegError("a marker was expected")
            marker = data[at + 1]
            if marker == 0xD9:
                break
            if at + 4 > len(data):
                raise JpegError("the headers end early")
            length = self.u16(at + 2)
            body = data[at + 4:at + 2 + length]
            if length < 2 or len(body) != length - 2:
                raise JpegError("the headers end early")
            at += 2 + length
            if marker in (0xC0, 0xC1, 0xC2):
                self.frame(body, marker == 0xC2)
            elif 0xC3 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
                raise JpegError("only Huffman-coded sequential and progressive files are read")
            elif marker == 0xC4:
                self.huffman_tables(body)
            elif marker == 0xDB:
                self.quantization_tables(body)
            elif marker == 0xDD:
                self.restart_interval = body[0] << 8 | body[1]
            elif marker == 0xDA:
                at = self.scan(body, at)
                if at + 1 < len(data) and data[at:at + 2] == b"\xff\xd9":
                    break
        if not self.components:
            raise JpegError("no frame")
        for component in self.components:
            component.quantization = self.quantization[component.table]
            component.coefficients = component.coefficients[
                :component.height_in_blocks, :component.width_in_blocks]
        return self.components

    def quantization_tables(self, body):
        at = 0
        while at < len(body):
            precision, number = body[at] >> 4, body[at] & 15
            size = 128 if precision else 64
            values = body[at + 1:at + 1 + size]
            steps = [values[2 * k] << 8 | values[2 * k + 1] for k in range(64)] if precision \
                else list(values)
            natural = np.zeros(64, dtype=np.uint16)
            natural[ZIGZAG] = steps
            self.quantization[number] = natural
            at += 1 + size

    def huffman_tables(self, body):
        at = 0
        while at < len(body):
            kind, number = body[at] >> 4, body[at] & 15
            counts = list(body[at + 1:at + 17])
            symbols = list(body[at + 17:at + 17 + sum(counts)])
            (self.ac_tables if kind else self.dc_tables)[number] = Huffman(counts, symbols)
            at += 17 + sum(counts)

    def frame(self, body, progressive):
        if body[0] != 8:
            raise JpegError("only 8-bit samples are read")
        self.progressive = progressive
        self.height, self.width = body[1] << 8 | body[2], body[3] << 8 | body[4]
        count = body[5]
        self.components = [Component(body[6 + 3 * c], body[7 + 3 * c] >> 4, body[7 + 3 * c] & 15,
                                     body[8 + 3 * c]) for c in range(count)]
        self.h_max = max(c.h for c in self.components)
        self.v_max = max(c.v for c in self.components)
        self.mcu_columns = ceil_div(self.width, 8 * self.h_max)
        self.mcu_rows = ceil_div(self.height, 8 * self.v_max)
        for c in self.components:
            # The component's own size in pixels (T.81 A.1.1), then in blocks.
            c.width_in_blocks = ceil_div(ceil_div(self.width * c.h, self.h_max), 8)
            c.height_in_blocks = ceil_div(ceil_div(self.height * c.v, self.v_max), 8)
            c.coefficients = np.zeros((self.mcu_rows * c.v, self.mcu_columns * c.h, 64),
                                      dtype=np.int32)

    def scan(self, body, at):
        count = body[0]
        members = []
        for n in range(count):
            ident, tables = body[1 + 2 * n], body[2 + 2 * n]
            component = next(c for c in self.components if c.ident == ident)
            component.dc_table, component.ac_table = tables >> 4, tables & 15
            members.append(component)
        start, end = body[1 + 2 * count], body[2 + 2 * count]
        high, low = body[3 + 2 * count] >> 4, body[3 + 2 * count] & 15
        pieces, at = segments(self.data, at)
        if len(members) == 1:
            c = members[0]
            units = [[(c, x, y)] for y in range(c.height_in_blocks)
                     for x in range(c.width_in_blocks)]
        else:
            units = [[(c, mx * c.h + bx, my * c.v + by) for c in members
                      for by in range(c.v) for bx in range(c.h)]
                     for my in range(self.mcu_rows) for mx in range(self.mcu_columns)]
        per_interval = self.restart_interval or len(units)
        for n, first in enumerate(range(0, len(units), per_interval)):
            if n >= len(pieces):
                raise JpegError("the data ends before the picture does")
            bits, predictions = Bits(pieces[n]), {c.ident: 0 for c in members}
            self.eob_run = 0
            for unit in units[first:first + per_interval]:
                for c, x, y in unit:
                    block = c.coefficients[y, x]
                    if not self.progressive:
                        predictions[c.ident] = self.sequential(bits, c, block,
                                                               predictions[c.ident])
                    elif start == 0:
                        predictions[c.ident] = self.dc(bits, c, block, predictions[c.ident],
                                                       high, low)
                    elif high == 0:
                        self.ac_first(bits, c, block, start, end, low)
                    else:
                        self.ac_refine(bits, c, block, start, end, low)
        return at

    def sequential(self, bits, c, block, prediction):
        prediction += bits.receive(self.dc_tables[c.dc_table].decode(bits))
        block[0] = prediction
        table, k = self.ac_tables[c.ac_table], 1
        while k < 64:
            symbol = table.decode(bits)
            run, size = symbol >> 4, symbol & 15
            if size == 0:
                if run != 15:
                    break
                k += 16
                continue
            k += run
            if k > 63:
                raise JpegError("a block has more than 64 coefficients")
            block[ZIGZAG[k]] = bits.receive(size)
            k += 1
        return prediction

    def dc(self, bits, c, block, prediction, high, low):
        if high:
            if bits.read(1):
                block[0] |= 1 << low
            return prediction
        prediction += bits.receive(self.dc_tables[c.dc_table].decode(bits))
        block[0] = prediction * (1 << low)
        return prediction

    def ac_first(self, bits, c, block, start, end, low):
        if self.eob_run:
            self.eob_run -= 1
            return
        table, k = self.ac_tables[c.ac_table], start
        while k <= end:
            symbol = table.decode(bits)
            run, size = symbol >> 4, symbol & 15
            if size:
                k += run
                if k > end:
                    raise JpegError("a band has more coefficients than it spans")
                block[ZIGZAG[k]] = bits.receive(size) * (1 << low)
                k += 1
            elif run == 15:
                k += 16
            else:
                self.eob_run = (1 << run) - 1 + bits.read(run)
                break

    def ac_refine(self, bits, c, block, start, end, low):
        plus, minus = 1 << low, -1 << low
        table, k = self.ac_tables[c.ac_table], start

        def correct(position):
            if bits.read(1) and block[position] & plus == 0:
                block[position] += plus if block[position] >= 0 else minus

        if self.eob_run == 0:
            while k <= end:
                symbol = table.decode(bits)
                run, size = symbol >> 4, symbol & 15
                value = 0
                if size:
                    value = plus if bits.read(1) else minus
                elif run != 15:
                    self.eob_run = (1 << run) + bits.read(run)
                    break
                # Past `run` zero coefficients, correcting the nonzero ones on the way.
                while k <= end:
                    position = ZIGZAG[k]
                    if block[position]:
                        correct(position)
                    else:
                        if run == 0:
                            break
                        run -= 1
                    k += 1
                if value and k <= end:
                    block[ZIGZAG[k]] = value
                k += 1
        if self.eob_run > 0:
            for k in range(k, end + 1):
                if block[ZIGZAG[k]]:
                    correct(ZIGZAG[k])
            self.eob_run -= 1


def read_coefficients(data):
    """Every component of the JPEG file in `data`, in frame order."""
    try:
        return Reader(bytes(data)).read()
    except (IndexError, KeyError, StopIteration) as e:
        raise JpegError(f"damaged file ({type(e).__name__})") from e


def main():
    with open(sys.argv[1], "rb") as source:
        components = read_coefficients(source.read())
    out = sys.stdout
    for c in components:
        out.write(f"{c.width_in_blocks} {c.height_in_blocks}\n")
        out.write(" ".join(str(int(v)) for v in c.quantization) + "\n")
        out.write(" ".join(str(int(v)) for v in c.coefficients.reshape(-1)) + "\n")


if __name__ == "__main__":
    main()
