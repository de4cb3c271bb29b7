#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Does `velmoor analyse` tell pictures decompressed from a JPEG from pictures that never were?

Twenty pictures decompressed from JPEGs: five lossless photographs that Debian ships with
scikit-image, each compressed by cjpeg at qualities 75 and 90 with 4:2:0 and 4:4:4 chroma,
decoded by djpeg (fancy upsampling), djpeg -nosmooth (none), ImageMagick and Pillow in turn and
saved as PNG. Twenty that never were: crops of the photographs whose pixels show no JPEG past
(chelsea's and immunohistochemistry's do: they read as decompressed, rightly), all eight halved
by averaging 2 x 2 blocks, ImageMagick's plasma pictures and its wizard. Prints one line per
picture and the two counts; exits 1 when any picture is read wrongly.

    bench/jpeg-trace.py [build]
"""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image
from skimage import data

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
VELMOOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", BUILD, "cli", "velmoor")
LOSSLESS = ["astronaut", "chelsea", "coffee", "immunohistochemistry", "stereo_motorcycle"]
JPEG_SOURCED = ["rocket", "retina", "hubble_deep_field"]
NEVER_JPEG = ["astronaut", "coffee", "stereo_motorcycle"]
DECODERS = ["djpeg", "djpeg-nosmooth", "imagemagick", "pillow"]


def photograph(name, which=0):
    pixels = getattr(data, name)()
    if isinstance(pixels, tuple):
        pixels = pixels[which]
    return Image.fromarray(pixels[:, :, :3], "RGB")


def halved(picture):
    return picture.reduce(2)  # the mean of each 2 x 2 block


def decode(jpeg, decoder, png):
    if decoder.startswith("djpeg"):
        ppm = png + ".ppm"
        smooth = ["-nosmooth"] if decoder.endswith("nosmooth") else []
        subprocess.run(["djpeg", *smooth, "-outfile", ppm, jpeg], check=True)
        Image.open(ppm).save(png)
    elif decoder == "imagemagick":
        subprocess.run(["/usr/bin/convert", jpeg, png], check=True)
    else:
        Image.open(jpeg).convert("RGB").save(png)


def origin(path):
    run = subprocess.run([VELMOOR, "analyse", "--json", path], capture_output=True, text=True)
    trace = json.loads(run.stdout)["jpeg_trace"]
    return trace["origin"], trace["unreachable_share"]


def main():
    work = tempfile.mkdtemp()
    decompressed, never = [], []
    for i, name in enumerate(LOSSLESS):
        source = os.path.join(work, name + ".ppm")
        photograph(name).save(source)
        for j, (quality, sampling) in enumerate([(75, "2x2"), (75, "1x1"), (90, "2x2"), (90, "1x1")]):
            jpeg = os.path.join(work, f"{name}-q{quality}-{sampling}.jpg")
            subprocess.run(["cjpeg", "-quality", str(quality), "-sample", sampling, "-outfile",
                            jpeg, source], check=True)
            decoder = DECODERS[(i + j) % len(DECODERS)]
            png = jpeg[:-4] + "-" + decoder + ".png"
            decode(jpeg, decoder, png)
            decompressed.append(png)
        never.append(os.path.join(work, f"{name}-half.png"))
        halved(photograph(name)).save(never[-1])
    for name, which in [(n, 0) for n in NEVER_JPEG] + [("stereo_motorcycle", 1)]:
        picture = photograph(name, which)
        w, h = picture.size
        for k, box in enumerate([(0, 0, w // 2, h // 2), (w // 3, h // 3, w, h)]):
            never.append(os.path.join(work, f"{name}{which}-crop{k}.png"))
            picture.crop(box).save(never[-1])
    for name in JPEG_SOURCED:
        never.append(os.path.join(work, f"{name}-half.png"))
        halved(photograph(name)).save(never[-1])
    for seed in (1, 2, 3):
        never.append(os.path.join(work, f"plasma{seed}.png"))
        subprocess.run(["/usr/bin/convert", "-seed", str(seed), "-size", "400x300",
                        "plasma:", "-depth", "8", never[-1]], check=True)
    never.append(os.path.join(work, "wizard.png"))
    subprocess.run(["/usr/bin/convert", "wizard:", "-depth", "8", never[-1]], check=True)

    wrong = 0
    for label, paths, expected in (("decompressed", decompressed, "decompressed"),
                                   ("never a JPEG", never, "no_trace")):
        right = 0
        for path in paths:
            found, share = origin(path)
            right += found == expected
            print(f"{label:13} {os.path.basename(path):48} {found:13} unreachable {share:.4f}")
        print(f"{label}: {right} of {len(paths)} read as {expected}\n")
        wrong += len(paths) - right
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
