#!/usr/bin/env python3
"""Draws the window's pictures and writes them as BMP, ICO and PNG files.

The pictures are committed next to this script's parent folder; the build never runs it.
Run it again only to change a picture:

    python3 resources/generate/makepictures.py            # rewrites resources/*
    python3 resources/generate/makepictures.py --preview /tmp/look   # also 8x PNG previews

Standard library only. The output is the same byte for byte on every run.
"""

import argparse
import math
import os
import struct
import zlib

# The standard 16-colour table in the order of the screen bitmap and its BMP file.
STANDARD16 = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x80, 0x00, 0x00),  # 1 maroon
    (0x00, 0x80, 0x00),  # 2 green
    (0x80, 0x80, 0x00),  # 3 olive
    (0x00, 0x00, 0x80),  # 4 navy
    (0x80, 0x00, 0x80),  # 5 purple
    (0x00, 0x80, 0x80),  # 6 teal
    (0xC0, 0xC0, 0xC0),  # 7 silver
    (0x80, 0x80, 0x80),  # 8 grey
    (0xFF, 0x00, 0x00),  # 9 red
    (0x00, 0xFF, 0x00),  # 10 lime
    (0xFF, 0xFF, 0x00),  # 11 yellow
    (0x00, 0x00, 0xFF),  # 12 blue
    (0xFF, 0x00, 0xFF),  # 13 fuchsia
    (0x00, 0xFF, 0xFF),  # 14 aqua
    (0xFF, 0xFF, 0xFF),  # 15 white
]

# The button glyph pairs carry the older table with 7F grey and BF silver.
GLYPH16 = list(STANDARD16)
GLYPH16[7] = (0xBF, 0xBF, 0xBF)
GLYPH16[8] = (0x7F, 0x7F, 0x7F)

# The spectrum background: the standard table, then black up to 256 entries. The spectrum
# code builds the same table, so lime and white are exact entries.
SPECTRUM256 = STANDARD16 + [(0, 0, 0)] * 240

BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

# One letter per colour for the drawn glyphs.
LETTERS = {
    "K": BLACK, "M": MAROON, "N": GREEN, "O": OLIVE, "P": PURPLE, "S": SILVER,
    "G": GREY, "R": RED, "L": LIME, "Y": YELLOW, "W": WHITE,
}

PELS_PER_METRE = 3780  # 96 dots per inch


class Picture:
    """A palette picture: rows of palette indices, top row first."""

    def __init__(self, width, height, bpp, palette, fill=0):
        self.width, self.height, self.bpp, self.palette = width, height, bpp, palette
        self.rows = [[fill] * width for _ in range(height)]

    def set(self, x, y, index):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = index

    def get(self, x, y):
        return self.rows[y][x]

    def paste(self, other, left):
        for y in range(other.height):
            for x in range(other.width):
                self.rows[y][left + x] = other.rows[y][x]


def fromart(art, palette, letters):
    """A 4-bit picture from rows of letters; each letter names a palette index."""
    lines = [line for line in art.strip("\n").split("\n")]
    height, width = len(lines), len(lines[0])
    pic = Picture(width, height, 4, palette)
    for y, line in enumerate(lines):
        assert len(line) == width, f"row {y} is {len(line)} wide, not {width}"
        for x, ch in enumerate(line):
            pic.rows[y][x] = letters[ch]
    return pic


# ---- File formats: each writer returns the bytes and does no file I/O.

def bmpbytes(pic):
    """An uncompressed Windows BMP with a BITMAPINFOHEADER, bottom row first."""
    rowbytes = (pic.width * pic.bpp + 31) // 32 * 4
    pixels = bytearray()
    for y in range(pic.height - 1, -1, -1):
        pixels += packrow(pic.rows[y], pic.bpp, rowbytes)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in pic.palette)
    offset = 14 + 40 + len(table)
    header = b"BM"
    header += struct.pack("<I", offset + len(pixels))  # file size
    header += struct.pack("<HH", 0, 0)  # reserved
    header += struct.pack("<I", offset)  # offset of the pixel data
    info = struct.pack("<I", 40)  # info header size
    info += struct.pack("<i", pic.width)  # width
    info += struct.pack("<i", pic.height)  # height, positive: bottom row first
    info += struct.pack("<H", 1)  # planes
    info += struct.pack("<H", pic.bpp)  # bits per pixel
    info += struct.pack("<I", 0)  # compression: none
    info += struct.pack("<I", len(pixels))  # image size
    info += struct.pack("<i", PELS_PER_METRE)  # horizontal resolution
    info += struct.pack("<i", PELS_PER_METRE)  # vertical resolution
    info += struct.pack("<I", len(pic.palette))  # colours used
    info += struct.pack("<I", 0)  # important colours
    return header + info + table + pixels


def packrow(row, bpp, rowbytes):
    """One row of indices packed at bpp bits, the left pixel in the high bits."""
    out = bytearray(rowbytes)
    if bpp == 8:
        out[: len(row)] = bytes(row)
    elif bpp == 4:
        for x, index in enumerate(row):
            out[x // 2] |= index << 4 if x % 2 == 0 else index
    elif bpp == 1:
        for x, index in enumerate(row):
            out[x // 8] |= index << (7 - x % 8)
    else:
        raise ValueError(bpp)
    return bytes(out)


def icobytes(pic, mask):
    """A one-image ICO: the 4-bit colour picture and its AND mask (1 = see through)."""
    rowbytes = (pic.width * pic.bpp + 31) // 32 * 4
    maskbytes = (pic.width + 31) // 32 * 4
    colour, andmask = bytearray(), bytearray()
    for y in range(pic.height - 1, -1, -1):
        # Masked pixels are black in the colour picture, as the mask expects.
        row = [0 if mask[y][x] else pic.rows[y][x] for x in range(pic.width)]
        colour += packrow(row, pic.bpp, rowbytes)
        andmask += packrow([1 if m else 0 for m in mask[y]], 1, maskbytes)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in pic.palette)
    info = struct.pack("<I", 40)  # info header size
    info += struct.pack("<i", pic.width)  # width
    info += struct.pack("<i", pic.height * 2)  # height of colour picture and mask together
    info += struct.pack("<H", 1)  # planes
    info += struct.pack("<H", pic.bpp)  # bits per pixel
    info += struct.pack("<I", 0)  # compression: none
    info += struct.pack("<I", len(colour) + len(andmask))  # image size
    info += struct.pack("<i", 0)  # horizontal resolution
    info += struct.pack("<i", 0)  # vertical resolution
    info += struct.pack("<I", len(pic.palette))  # colours used
    info += struct.pack("<I", 0)  # important colours
    image = info + table + colour + andmask
    header = struct.pack("<HHH", 0, 1, 1)  # reserved, type icon, one image
    entry = struct.pack("<B", pic.width)  # width
    entry += struct.pack("<B", pic.height)  # height
    entry += struct.pack("<B", len(pic.palette))  # colour count
    entry += struct.pack("<B", 0)  # reserved
    entry += struct.pack("<H", 1)  # planes
    entry += struct.pack("<H", pic.bpp)  # bits per pixel
    entry += struct.pack("<I", len(image))  # size of the image data
    entry += struct.pack("<I", 6 + 16)  # offset of the image data
    return header + entry + image


def pngbytes(width, height, rgba):
    """An 8-bit RGBA PNG; rgba holds rows of (r, g, b, a) tuples."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in rgba:
        raw.append(0)  # filter: none
        for px in row:
            raw += bytes(px)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def torgba(pic, transparent=None):
    """RGBA rows of a palette picture; pixels where transparent(x, y) is true get alpha 0."""
    rows = []
    for y in range(pic.height):
        row = []
        for x in range(pic.width):
            if transparent and transparent(x, y):
                row.append((0, 0, 0, 0))
            else:
                r, g, b = pic.palette[pic.rows[y][x]]
                row.append((r, g, b, 255))
        rows.append(row)
    return rows


# ---- Drawing helpers.

def line(pic, x0, y0, x1, y1, index):
    """A one-pixel line including both ends."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
    err = dx + dy
    while True:
        pic.set(x0, y0, index)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def emboss(shape, size, face, edge, background):
    """A 16 x 16 sign: shape in face colour over its copy one pixel down-right in edge
    colour. This gives both the black shading of a normal glyph and the white edge of a
    disabled one."""
    pic = Picture(size, size, 4, GLYPH16, background)
    for x, y in shape:
        pic.set(x + 1, y + 1, edge)
    for x, y in shape:
        pic.set(x, y, face)
    return pic


def pair(normal, disabled):
    both = Picture(normal.width * 2, normal.height, 4, normal.palette)
    both.paste(normal, 0)
    both.paste(disabled, normal.width)
    return both


# ---- The pictures.

def screen():
    """The screen before the first frame: black with grey lines one pixel left of and
    above the grid that the frame renderer draws."""
    pic = Picture(240, 256, 4, STANDARD16, BLACK)
    for y in range(256):
        for x in range(240):
            if x in (62, 126, 190) or y in (62, 126, 190):
                pic.rows[y][x] = GREY
    return pic


def spectrum():
    return Picture(128, 64, 8, SPECTRUM256, BLACK)


# The lamp: C is the lit colour, D its dark shade; the ring is lit from the top left.
LAMP = """
.....KKKKKK.....
...KKWWWWWWKK...
..KWWWWWWWWSSK..
.KWWWWCCCCSSSSK.
.KWWCCCCCCDDSSK.
KWWWCCCCCCCDSGGK
KWWCCCCCCCCDDGGK
KWWCCCCCCCCDDGGK
KWWCCCCCCCCDDGGK
KWWCCCCCCCDDDGGK
KWSSDCCCCDDDGGGK
.KSSDDDDDDDDGGK.
.KSSSSDDDDGGGGK.
..KSSGGGGGGGGK..
...KKGGGGGGKK...
.....KKKKKK.....
"""


def lamp(lit, dark, background):
    letters = dict(LETTERS, C=lit, D=dark)
    letters["."] = background
    return fromart(LAMP, STANDARD16, letters)


def colourscheme():
    """A small screen split along the rising diagonal: green trace on black above it,
    black trace on white below it, a grey grid, and a silver border."""
    pic = Picture(22, 22, 4, STANDARD16, SILVER)

    def white(u, v):  # u, v: position inside the 20 x 20 face
        return u + v > 19

    for v in range(20):
        for u in range(20):
            if u in (6, 13) or v in (6, 13):
                index = GREY
            else:
                index = WHITE if white(u, v) else BLACK
            pic.set(u + 1, v + 1, index)
    # One period of a sine, joined from column to column.
    trace = Picture(20, 20, 4, STANDARD16, 0)
    points = [(u, round(9.5 - 6.5 * math.sin(2 * math.pi * (u + 0.5) / 20))) for u in range(20)]
    for (u0, v0), (u1, v1) in zip(points, points[1:]):
        line(trace, u0, v0, u1, v1, 1)
    for v in range(20):
        for u in range(20):
            if trace.get(u, v):
                pic.set(u + 1, v + 1, BLACK if white(u, v) else LIME)
    return pic


# The save glyph: a black disk with a red strip over a white label and a grey shutter.
SAVE = """
OOOOOOOOOOOOOOOO
OKKKKKKKKKKKKKOO
OKKRRRRRRRRRRKKO
OKKRRRRRRRRRRKKO
OKKWWWWWWWWWWKKO
OKKWWWWWWWWWWKKO
OKKWWWWWWWWWWKKO
OKKWWWWWWWWWWKKO
OKKWWWWWWWWWWKKO
OKKKKKKKKKKKKKKO
OKKKKGGGGGGGKKKO
OKKKKGKKGGGGKKKO
OKKKKGKKGGGGKKKO
OKKKKGKKGGGGKKKO
OOKKKGGGGGGGKKKO
OOOOOOOOOOOOOOOO
"""

# The disabled disk: the outlines of the disk, its label and its shutter.
SAVE_DISABLED = """
OOOOOOOOOOOOOOOO
OGGGGGGGGGGGGGOO
OGOGGGGGGGGGGOGO
OGOGOOOOOOOOGOGO
OGOGOOOOOOOOGOGO
OGOGOOOOOOOOGOGO
OGOGOOOOOOOOGOGO
OGOGOOOOOOOOGOGO
OGOGGGGGGGGGGOGO
OGOOOOOOOOOOOOGO
OGOOOGGGGGGGOOGO
OGOOOGGGOOOGOOGO
OGOOOGGGOOOGOOGO
OGOOOGGGOOOGOOGO
OOGGGGGGGGGGGGGO
OOOOOOOOOOOOOOOO
"""


def save():
    return pair(fromart(SAVE, GLYPH16, LETTERS), fromart(SAVE_DISABLED, GLYPH16, LETTERS))


def axes(with_t):
    """The overlay button's glyph: axes on silver, with or without a bold T."""
    pic = Picture(22, 22, 4, STANDARD16, SILVER)
    for y in range(1, 21):
        pic.set(5, y, BLACK)
    for x in range(1, 21):
        pic.set(x, 15, BLACK)
    if with_t:
        for x in range(9, 17):
            pic.set(x, 4, BLACK)
        for y in range(5, 13):
            pic.set(12, y, BLACK)
            pic.set(13, y, BLACK)
    return pic


def tickshape():
    """A tick with strokes three pixels high: a short arm down to the point at column 5 and
    a long arm up to the top right."""
    shape = set()
    for x in range(2, 14):
        top = x + 6 if x <= 5 else 16 - x
        shape.update((x, y) for y in range(top, top + 3))
    return shape


def tick():
    shape = tickshape()
    return pair(emboss(shape, 16, RED, BLACK, PURPLE), emboss(shape, 16, GREY, WHITE, PURPLE))


def prohibitionshape():
    """A ring around (7, 7) with a bar from its lower left to its upper right."""
    shape = set()
    for y in range(15):
        for x in range(15):
            d = math.hypot(x - 7, y - 7)
            if 5.0 <= d < 7.5 or (d < 5.0 and abs(x + y - 14) <= 1):
                shape.add((x, y))
    return shape


def prohibition():
    shape = prohibitionshape()
    normal = Picture(16, 16, 4, GLYPH16, OLIVE)
    for x, y in shape:
        normal.set(x, y, RED)
    return pair(normal, emboss(shape, 16, GREY, WHITE, OLIVE))


def icon(scale):
    """The program icon at 32 x 32 times scale: a grey chip package with four white pins
    each side and a black screen face showing one period of a green wave. Returns the
    picture and its mask (True where the icon is see-through)."""
    size = 32 * scale
    pic = Picture(size, size, 4, STANDARD16, BLACK)
    mask = [[True] * size for _ in range(size)]

    def rect(left, top, right, bottom, index):  # in 32-grid units, right and bottom inclusive
        for y in range(top * scale, (bottom + 1) * scale):
            for x in range(left * scale, (right + 1) * scale):
                pic.set(x, y, index)
                mask[y][x] = False

    for top in (5, 11, 18, 24):
        rect(1, top, 6, top + 2, WHITE)  # left pin
        rect(1, top + 2, 6, top + 2, SILVER)  # its shaded underside
        rect(25, top, 30, top + 2, WHITE)  # right pin
        rect(25, top + 2, 30, top + 2, SILVER)
    rect(6, 2, 25, 29, GREY)  # package
    rect(6, 2, 25, 2, SILVER)  # lit top edge
    rect(6, 2, 6, 29, SILVER)  # lit left edge
    rect(6, 29, 25, 29, BLACK)  # shaded bottom edge
    rect(25, 2, 25, 29, BLACK)  # shaded right edge
    rect(14, 2, 17, 2, BLACK)  # notch marking pin 1
    rect(15, 3, 16, 3, BLACK)
    rect(9, 6, 22, 25, BLACK)  # screen face

    # One period of the wave across the face, drawn at the picture's own resolution.
    left, width = 10 * scale, 12 * scale
    top, height = 6 * scale, 20 * scale
    mid, amp = top + height / 2 - 0.5, height * 0.32
    points = []
    for i in range(width):
        phase = 2 * math.pi * (i + 0.5) / width
        points.append((left + i, round(mid - amp * math.sin(phase))))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        for t in range(scale):  # thicker at larger sizes
            line(pic, x0, y0 + t, x1, y1 + t, LIME)
    return pic, mask


def pictures():
    """Every picture with its file name."""
    icon32, mask32 = icon(1)
    icon64, mask64 = icon(2)
    return {
        "screen.bmp": bmpbytes(screen()),
        "spectrum.bmp": bmpbytes(spectrum()),
        "tgrled.bmp": bmpbytes(lamp(RED, MAROON, OLIVE)),
        "runled.bmp": bmpbytes(lamp(LIME, GREEN, OLIVE)),
        "preled.bmp": bmpbytes(lamp(YELLOW, OLIVE, PURPLE)),
        "colourscheme.bmp": bmpbytes(colourscheme()),
        "save.bmp": bmpbytes(save()),
        "toff.bmp": bmpbytes(axes(False)),
        "ton.bmp": bmpbytes(axes(True)),
        "tick.bmp": bmpbytes(tick()),
        "prohibition.bmp": bmpbytes(prohibition()),
        "quindle.ico": icobytes(icon32, mask32),
        "quindle32.png": pngbytes(32, 32, torgba(icon32, lambda x, y: mask32[y][x])),
        "quindle64.png": pngbytes(64, 64, torgba(icon64, lambda x, y: mask64[y][x])),
    }


def previews():
    """Each picture scaled up 8 times on a button-face grey, as a window would show it."""
    icon32, mask32 = icon(1)
    pics = {
        "screen": (screen(), None), "spectrum": (spectrum(), None),
        "tgrled": (lamp(RED, MAROON, OLIVE), True), "runled": (lamp(LIME, GREEN, OLIVE), True),
        "preled": (lamp(YELLOW, OLIVE, PURPLE), True), "colourscheme": (colourscheme(), True),
        "save": (save(), True), "toff": (axes(False), True), "ton": (axes(True), True),
        "tick": (tick(), True), "prohibition": (prohibition(), True),
        "quindle32": (icon32, lambda x, y: mask32[y][x]),
    }
    out = {}
    for name, (pic, see) in pics.items():
        if see is True:
            key = pic.palette[pic.get(0, pic.height - 1)]
            see = lambda x, y, pic=pic, key=key: pic.palette[pic.get(x, y)] == key
        face = (0xD4, 0xD0, 0xC8, 255)
        rgba = [[face if px[3] == 0 else px for px in row] for row in torgba(pic, see)]
        big = [[px for px in row for _ in range(8)] for row in rgba for _ in range(8)]
        out[name + "_x8.png"] = pngbytes(pic.width * 8, pic.height * 8, big)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--out", default=here, help="folder for the pictures")
    parser.add_argument("--preview", help="also write 8x PNG previews into this folder")
    args = parser.parse_args()
    for name, data in pictures().items():
        os.makedirs(args.out, exist_ok=True)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for name, data in previews().items():
            with open(os.path.join(args.preview, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
