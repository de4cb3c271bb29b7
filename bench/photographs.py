#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The photographs the detector studies measure on: 35 colour photographs of different scenes
# from three Debian packages. scikit-image's include the four the test fixtures are cropped
# from; the 27 wallpapers were never used to design the tests or the layouts.
#
# Most are shipped as JPEGs, and a picture decompressed from a JPEG betrays any change to its
# pixels by its colours alone; shrinking by area averaging (at least 2x, here to at most
# 1024 pixels on the longer side) leaves none of that trace, so every photograph is used shrunk:
# a never-JPEG photograph. The shrunk copies are kept in a cache folder (PNG).
#
#   from photographs import never_jpeg, crops, split
#   bench/photographs.py [FOLDER]      # writes the shrunk copies, prints name, source, size
# Needs python3-pil, python3-numpy, python3-skimage and the wallpaper packages
# (scripts/install-deps.sh --bench).
import hashlib
import os
import sys

import numpy as np
from PIL import Image

SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data/"
BACKGROUNDS = "/usr/share/backgrounds/"
PLASMA = "/usr/share/wallpapers/{}/contents/images/2560x1600.jpg"

# name -> (package, path)
PHOTOGRAPHS = {
    **{name: ("python3-skimage", SKIMAGE + file) for name, file in [
        ("astronaut", "astronaut.png"), ("chelsea", "chelsea.png"), ("coffee", "coffee.png"),
        ("rocket", "rocket.jpg"), ("motorcycle", "motorcycle_left.png"), ("retina", "retina.jpg"),
        ("hubble", "hubble_deep_field.jpg"), ("ihc", "ihc.png")]},
    **{name: ("lomiri-wallpapers", BACKGROUNDS + file) for name, file in [
        ("bridge", "Bridge_by_Sander_Klootwijk.jpg"), ("dragonfly", "Dragonfly_by_Bolly.jpg"),
        ("sea", "Infinite-Sea_by_Aury88.jpg"), ("kleiber", "Kleiber_by_Lukas_Baubkus.jpg"),
        ("fig", "Picture_0B_by_freespace.jpg"), ("brushes", "Picture_1A_by_freespace.jpg"),
        ("wine", "Wine_by_Jakkub_Mede.jpg"), ("aitzgorri", "aitzgorri_by_Aitzol_Berasategi.jpg"),
        ("texture", "analogpattern_by_Peter_Nerlich.jpg"), ("bird", "free_by_Peter_Nerlich.jpg"),
        ("dogs", "friends_by_Aitzol_Berasategi.jpg"), ("clock", "greentock_by_Peter_Nerlich.jpg"),
        ("stream", "life_by_Aitzol_Berasategi.jpg"),
        ("picos", "picosdeeuropa_by_Aitzol_Berasategi.jpg"),
        ("dandelions", "seeding_by_Clements_Engelhardt.jpg"),
        ("sunset", "sunset_by_Aitzol_Berasategi.jpg")]},
    **{name.lower(): ("plasma-workspace-wallpapers", PLASMA.format(name)) for name in [
        "BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow", "FallenLeaf",
        "Grey", "Kite", "OneStandsOut", "Path", "summer_1am"]},
}

LONGEST_SIDE = 1024
DEFAULT_CACHE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                             "build", "photographs")


def never_jpeg(name, cache=DEFAULT_CACHE):
    """The path of the photograph shrunk by area averaging, made on first use."""
    shrunk = os.path.join(cache, name + ".png")
    if not os.path.exists(shrunk):
        os.makedirs(cache, exist_ok=True)
        picture = Image.open(PHOTOGRAPHS[name][1]).convert("RGB")
        factor = max(2, -(-max(picture.size) // LONGEST_SIDE))
        size = (picture.width // factor, picture.height // factor)
        # BOX over whole factor x factor cells is the plain area average.
        picture = picture.crop((0, 0, size[0] * factor, size[1] * factor))
        picture.resize(size, Image.BOX).save(shrunk + ".part.png")
        os.replace(shrunk + ".part.png", shrunk)
    return shrunk


def crops(path, size=256, most=4):
    """Up to `most` non-overlapping size x size crops (numpy arrays), spread over the picture."""
    pixels = np.asarray(Image.open(path).convert("RGB"))
    rows, cols = pixels.shape[0] // size, pixels.shape[1] // size
    places = [(r, c) for r in range(rows) for c in range(cols)]
    step = max(1, len(places) // most)
    return [pixels[r * size:(r + 1) * size, c * size:(c + 1) * size]
            for r, c in places[::step][:most]]


def split(names=None):
    """(tuning, held_out): a fixed third of the photographs, chosen by a hash of each name,
    is kept aside for checking only."""
    names = sorted(names or PHOTOGRAPHS)
    held = [n for n in names if hashlib.sha256(n.encode()).digest()[0] % 3 == 0]
    return [n for n in names if n not in held], held


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_CACHE
    tuning, held = split()
    for name, (package, _) in sorted(PHOTOGRAPHS.items()):
        with Image.open(never_jpeg(name, folder)) as made:
            print(f"{name}\t{package}\t{made.width}x{made.height}\t"
                  f"{'held out' if name in held else 'tuning'}")
