#!/usr/bin/python3
"""Draws the frames of the four built-in animated stickers and assembles each into an
animated WebP with img2webp (Debian package `webp`; frames drawn with python3-pil).

The generated files are committed under src/commerce/ui/assets/stickers/, so the
build needs neither tool; run this again only to change the pictures:

    /usr/bin/python3 scripts/make-sticker-assets.py   # Debian's Python, where python3-pil is
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

SIZE = 160  # drawn at 120 x 120, kept sharp on scaled screens
FRAMES = 16
DELAY_MS = 70
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "commerce", "ui", "assets",
                   "stickers")
SS = 4  # supersampling for smooth edges


def canvas():
    img = Image.new("RGBA", (SIZE * SS, SIZE * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def finish(img):
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def heart_points(cx, cy, r):
    pts = []
    for i in range(200):
        t = 2 * math.pi * i / 200
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * r / 17, cy - y * r / 17))
    return pts


def heart_pulse(i):
    img, d = canvas()
    beat = 1 + 0.14 * max(0.0, math.sin(2 * math.pi * i / FRAMES)) ** 2
    c = SIZE * SS / 2
    d.polygon(heart_points(c, c + 4 * SS, 58 * SS * beat), fill=(235, 64, 96, 255))
    d.ellipse((c - 34 * SS * beat, c - 30 * SS * beat, c - 18 * SS * beat, c - 14 * SS * beat),
              fill=(255, 255, 255, 150))
    return finish(img)


def star_spin(i):
    img, d = canvas()
    c = SIZE * SS / 2
    a0 = 2 * math.pi * i / FRAMES / 5  # a fifth of a turn looks like a full one
    pts = []
    for k in range(10):
        r = (66 if k % 2 == 0 else 28) * SS
        a = a0 + math.pi * k / 5 - math.pi / 2
        pts.append((c + r * math.cos(a), c + r * math.sin(a)))
    d.polygon(pts, fill=(255, 196, 40, 255))
    sparkle = 0.5 + 0.5 * math.sin(2 * math.pi * i / FRAMES)
    s = (6 + 6 * sparkle) * SS
    d.ellipse((c + 48 * SS - s, c - 52 * SS - s, c + 48 * SS + s, c - 52 * SS + s), fill=(255, 240, 160, 220))
    return finish(img)


def smiley_blink(i):
    img, d = canvas()
    c = SIZE * SS / 2
    r = 66 * SS
    d.ellipse((c - r, c - r, c + r, c + r), fill=(255, 204, 64, 255))
    closed = i in (FRAMES // 2, FRAMES // 2 + 1)
    for ex in (-24, 24):
        x = c + ex * SS
        y = c - 18 * SS
        if closed:
            d.line((x - 10 * SS, y, x + 10 * SS, y), fill=(70, 45, 20, 255), width=5 * SS)
        else:
            d.ellipse((x - 8 * SS, y - 12 * SS, x + 8 * SS, y + 12 * SS), fill=(70, 45, 20, 255))
    d.arc((c - 38 * SS, c - 20 * SS, c + 38 * SS, c + 42 * SS), 20, 160, fill=(70, 45, 20, 255), width=6 * SS)
    return finish(img)


def check_bounce(i):
    img, d = canvas()
    c = SIZE * SS / 2
    hop = abs(math.sin(math.pi * i / FRAMES)) * 14 * SS
    r = 60 * SS
    cy = c + 8 * SS - hop
    d.ellipse((c - r, cy - r, c + r, cy + r), fill=(46, 184, 114, 255))
    d.line((c - 30 * SS, cy + 2 * SS, c - 8 * SS, cy + 24 * SS, c + 32 * SS, cy - 22 * SS), fill=(255, 255, 255, 255),
           width=14 * SS, joint="curve")
    return finish(img)


STICKERS = {
    "heart_pulse": heart_pulse,
    "star_spin": star_spin,
    "smiley_blink": smiley_blink,
    "check_bounce": check_bounce,
}


def main():
    img2webp = shutil.which("img2webp")
    if not img2webp:
        sys.exit("img2webp is missing: apt-get install webp")
    os.makedirs(OUT, exist_ok=True)
    for name, draw in STICKERS.items():
        with tempfile.TemporaryDirectory() as tmp:
            frames = []
            for i in range(FRAMES):
                path = os.path.join(tmp, "f%02d.png" % i)
                draw(i).save(path)
                frames.append(path)
            out = os.path.join(OUT, name + ".webp")
            cmd = [img2webp, "-loop", "0", "-lossy", "-q", "80", "-d", str(DELAY_MS)] + frames + ["-o", out]
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
            print(out, os.path.getsize(out), "bytes")


if __name__ == "__main__":
    main()
