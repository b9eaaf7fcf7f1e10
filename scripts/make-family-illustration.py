#!/usr/bin/python3
"""Draws the family dashboard's illustration: two figures, a small one between them,
under a warm sun, in soft flat colours.

The file is committed as src/care/ui/assets/illustrations/family_warmth.png, so the
build needs nothing; run this again only to change the picture:

    /usr/bin/python3 scripts/make-family-illustration.py   # Debian's Python, with python3-pil
"""
import os

from PIL import Image, ImageDraw

W, H = 320, 160
SS = 4
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "care", "ui", "assets",
                   "illustrations", "family_warmth.png")


def s(*v):
    return [x * SS for x in v]


def figure(d, cx, top, scale, body, head):
    r = 14 * scale
    d.ellipse(s(cx - r, top, cx + r, top + 2 * r), fill=head)
    w = 22 * scale
    d.rounded_rectangle(s(cx - w, top + 2 * r + 4, cx + w, H - 18), radius=int(16 * scale * SS), fill=body)


def main():
    img = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse(s(W / 2 - 70, 8, W / 2 + 70, 148), fill=(255, 236, 204, 255))
    d.ellipse(s(W / 2 - 22, 22, W / 2 + 22, 66), fill=(255, 196, 120, 255))
    d.rounded_rectangle(s(24, H - 22, W - 24, H - 12), radius=5 * SS, fill=(236, 222, 206, 255))
    figure(d, W / 2 - 62, 56, 1.0, (120, 150, 220, 255), (244, 205, 180, 255))
    figure(d, W / 2 + 62, 52, 1.05, (232, 128, 120, 255), (238, 196, 170, 255))
    figure(d, W / 2, 84, 0.72, (250, 190, 90, 255), (246, 210, 186, 255))
    heart = [(W / 2, 40), (W / 2 - 9, 31), (W / 2 - 9, 25), (W / 2 - 4, 21), (W / 2, 25), (W / 2 + 4, 21),
             (W / 2 + 9, 25), (W / 2 + 9, 31)]
    d.polygon([tuple(x * SS for x in p) for p in heart], fill=(236, 92, 104, 255))
    img = img.resize((W, H), Image.LANCZOS)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    img.save(OUT, optimize=True)


if __name__ == "__main__":
    main()
