#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the JPEG layout out of a JPEG file, written from docs/adaptive-layout.md alone.

    read_jpeg_layout.py PHOTO.jpg KEY_PICTURE [PASSPHRASE_FILE] > envelope.age

The coefficients come from docs/jpeg_coefficients.py; the keys, the keyed order and the code are
the pixel layout's, from tests/adaptive/read_adaptive.py (written from the same page). Writes
the hidden envelope (an age file) to standard output; exit status 1 when the photograph holds
nothing for these keys. Slow (pure Python): meant for small photographs.
"""
import hashlib
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "adaptive"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "docs"))
import jpeg_coefficients  # noqa: E402
import read_adaptive  # noqa: E402
from read_adaptive import layout_keys, read_elements, seal_key  # noqa: E402


def jpeg_keys(order_key, whitening_key):
    order = hashlib.blake2b(b"Velmoor JPEG order 1", digest_size=32, key=order_key).digest()
    whitening = hashlib.blake2b(b"Velmoor JPEG whitening 1", digest_size=32,
                                key=whitening_key).digest()
    return order, whitening


def parities(photo):
    """Every coefficient's lowest bit: components in frame order, blocks row by row, natural
    order within a block."""
    with open(photo, "rb") as f:
        components = jpeg_coefficients.read_coefficients(f.read())
    return np.concatenate([c.coefficients.reshape(-1).astype(np.int64) & 1
                           for c in components]).astype(np.uint8).tobytes()


def read(photo, key_picture, passphrase=None):
    """The hidden envelope's bytes, or None."""
    keys = jpeg_keys(*layout_keys(seal_key(key_picture), passphrase))
    return read_elements(parities(photo), *keys)


if __name__ == "__main__":
    sys.exit(read_adaptive.main(read))
