#!/usr/bin/python3
"""Deterministic labelled picture set for bench/similar_quality.py and bench/similar_speed.sh.

  * --sources distinct source pictures (default 2,000) under ROOT/src/, 160-480 px a side, of
    varied content chosen per picture: shapes, gradients, text, noise at a coarse or fine scale,
    or a mix; saved as PNG or JPEG (quality 90);
  * for every second source, 1-4 variants under ROOT/var/, each of a different kind: resized to
    50 % or 200 %, JPEG at quality 40, converted (PNG->JPEG, JPEG->PNG, ->WebP), cropped by 5 %
    on every side, brightness +10 %, a small watermark text, mirrored left to right.

Every pixel and name follows from --seed. The labels go to ROOT.labels.json: for every file
(relative to ROOT) the number of its source and, for a variant, its kind.
Needs Pillow (python3-pil).
"""
import argparse
import json
import os
import random
import shutil

from PIL import Image, ImageDraw, ImageEnhance, ImageFont

KINDS = ["half", "double", "jpeg40", "convert", "crop5", "bright10", "watermark", "mirror"]
WORDS = ["invoice", "見積", "report", "summer", "2024", "draft", "final", "猫", "tandrel", "blue",
         "north", "river", "stone", "paper", "約束", "晴れ"]


def font(size):
    for path in ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


FONTS = {}


def get_font(size):
    if size not in FONTS:
        FONTS[size] = font(size)
    return FONTS[size]


def colour(r):
    return (r.randrange(256), r.randrange(256), r.randrange(256))


def gradient(r, w, h):
    small = Image.new("RGB", (r.randrange(2, 5), r.randrange(2, 5)))
    small.putdata([colour(r) for _ in range(small.width * small.height)])
    return small.resize((w, h), Image.BICUBIC)


def noise(r, w, h, scale):
    sw, sh = max(2, w // scale), max(2, h // scale)
    small = Image.frombytes("RGB", (sw, sh), r.randbytes(sw * sh * 3))
    return small.resize((w, h), Image.BICUBIC if scale > 2 else Image.NEAREST)


def shapes(r, img, count):
    draw = ImageDraw.Draw(img)
    w, h = img.size
    for _ in range(count):
        x0, y0 = r.randrange(w), r.randrange(h)
        x1, y1 = x0 + r.randrange(w // 10, w // 2), y0 + r.randrange(h // 10, h // 2)
        kind = r.randrange(4)
        if kind == 0:
            draw.ellipse((x0, y0, x1, y1), fill=colour(r))
        elif kind == 1:
            draw.rectangle((x0, y0, x1, y1), fill=colour(r))
        elif kind == 2:
            draw.line((x0, y0, x1, y1), fill=colour(r), width=r.randrange(2, 14))
        else:
            draw.polygon([(r.randrange(w), r.randrange(h)) for _ in range(3)], fill=colour(r))
    return img


def text(r, img, lines):
    draw = ImageDraw.Draw(img)
    w, h = img.size
    for _ in range(lines):
        size = r.randrange(max(10, h // 14), max(12, h // 4))
        words = " ".join(r.choice(WORDS) for _ in range(r.randrange(1, 4)))
        draw.text((r.randrange(-w // 4, w - 10), r.randrange(-size // 2, h - 10)), words,
                  fill=colour(r), font=get_font(size))
    return img


def source(r, w, h):
    style = r.randrange(6)
    if style == 0:
        img = shapes(r, gradient(r, w, h), r.randrange(3, 25))
    elif style == 1:
        img = gradient(r, w, h)
        img = shapes(r, img, r.randrange(1, 4))
    elif style == 2:
        img = text(r, Image.new("RGB", (w, h), colour(r)), r.randrange(2, 9))
    elif style == 3:
        img = noise(r, w, h, r.choice([2, 8, 24, 64]))
    elif style == 4:
        img = Image.blend(noise(r, w, h, r.choice([16, 40])), gradient(r, w, h), 0.5)
        img = text(r, shapes(r, img, r.randrange(2, 8)), r.randrange(1, 3))
    else:
        img = text(r, shapes(r, gradient(r, w, h), r.randrange(5, 15)), r.randrange(1, 4))
    return img, style


def save(img, path, fmt):
    if fmt == "jpg":
        img.convert("RGB").save(path, "JPEG", quality=90)
    elif fmt == "webp":
        img.save(path, "WEBP", quality=80)
    else:
        img.save(path, "PNG", compress_level=1)


def variant(r, img, kind, src_fmt):
    w, h = img.size
    fmt = src_fmt
    if kind == "half":
        img = img.resize((max(1, w // 2), max(1, h // 2)), Image.LANCZOS)
    elif kind == "double":
        img = img.resize((w * 2, h * 2), Image.BICUBIC)
    elif kind == "jpeg40":
        return img, "jpg40"
    elif kind == "convert":
        fmt = {"png": r.choice(["jpg", "webp"]), "jpg": r.choice(["png", "webp"])}[src_fmt]
    elif kind == "crop5":
        dx, dy = max(1, w // 20), max(1, h // 20)
        img = img.crop((dx, dy, w - dx, h - dy))
    elif kind == "bright10":
        img = ImageEnhance.Brightness(img).enhance(1.10)
    elif kind == "watermark":
        img = img.copy()
        draw = ImageDraw.Draw(img)
        size = max(9, h // 16)
        draw.text((w - size * 6, h - size * 2), "© tandrel", fill=(255, 255, 255),
                  font=get_font(size))
    elif kind == "mirror":
        img = img.transpose(Image.FLIP_LEFT_RIGHT)
    return img, fmt


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True)
    ap.add_argument("--sources", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=31)
    a = ap.parse_args()
    if os.path.exists(a.root):
        shutil.rmtree(a.root)
    os.makedirs(os.path.join(a.root, "src"))
    os.makedirs(os.path.join(a.root, "var"))
    labels = {}
    for i in range(a.sources):
        r = random.Random("%d:%d" % (a.seed, i))
        w, h = r.randrange(160, 481), r.randrange(160, 481)
        img, style = source(r, w, h)
        src_fmt = "jpg" if r.random() < 0.4 else "png"
        name = "src/s%04d.%s" % (i, src_fmt)
        save(img, os.path.join(a.root, name), src_fmt)
        labels[name] = {"source": i, "kind": "source", "style": style}
        if i % 2:
            continue
        for kind in r.sample(KINDS, r.randrange(1, 5)):
            out, fmt = variant(r, img, kind, src_fmt)
            ext = "jpg" if fmt == "jpg40" else fmt
            vname = "var/s%04d_%s.%s" % (i, kind, ext)
            if fmt == "jpg40":
                out.convert("RGB").save(os.path.join(a.root, vname), "JPEG", quality=40)
            else:
                save(out, os.path.join(a.root, vname), fmt)
            labels[vname] = {"source": i, "kind": kind}
    with open(a.root.rstrip("/") + ".labels.json", "w") as f:
        json.dump(labels, f, indent=0, sort_keys=True)
    print("%d files (%d sources) in %s" % (len(labels), a.sources, a.root))


if __name__ == "__main__":
    main()
