#!/usr/bin/env python3
"""Writes the small TGA variants the image tests read (and the TGA fuzzer starts from).

Every variant holds the same 5 x 3 picture: pixel (x, y) is colour PALETTE[(x + 2y + 1) % 8] for
rows 0 and 1 and white for row 2; ALPHA(x, y) is the alpha of the variants that have one. The tests
rebuild the picture from the same rule. Run from this folder: python3 make_tga_variants.py
"""
import struct

W, H = 5, 3
PALETTE = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255),
           (255, 255, 0), (0, 255, 255), (255, 0, 255), (255, 255, 255)]
GREYS = [0, 85, 170, 255]


def colour_index(x, y):
    return 7 if y == 2 else (x + 2 * y + 1) % 8


def alpha(x, y):
    return (x * 50 + y * 20) % 256


def header(image_type, bits, descriptor, cmap=None):
    cmap_type, cmap_len, cmap_bits = (1, len(cmap), 24) if cmap else (0, 0, 0)
    return struct.pack('<BBBHHBHHHHBB', 0, cmap_type, image_type, 0, cmap_len, cmap_bits,
                       0, 0, W, H, bits, descriptor)


def pixel_bytes(kind, x, y):
    r, g, b = PALETTE[colour_index(x, y)]
    if kind == 24:
        return bytes([b, g, r])
    if kind == 32:
        return bytes([b, g, r, alpha(x, y)])
    if kind == 16:  # 5-5-5, attribute bit clear
        return struct.pack('<H', ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
    if kind == 'grey':
        return bytes([GREYS[(x + y) % 4]])
    if kind == 'index':
        return bytes([colour_index(x, y)])
    raise ValueError(kind)


def rows(kind, top_first):
    order = range(H) if top_first else range(H - 1, -1, -1)
    return [[pixel_bytes(kind, x, y) for x in range(W)] for y in order]


def raw(kind, top_first):
    return b''.join(b''.join(row) for row in rows(kind, top_first))


def rle(kind, top_first):
    """Run-length packets over the whole pixel stream, so runs may cross rows."""
    pixels = [p for row in rows(kind, top_first) for p in row]
    out, i = bytearray(), 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + pixels[i]
            i += run
            continue
        j = i + 1
        while j < len(pixels) and j - i < 128 and (j + 1 >= len(pixels) or pixels[j + 1] != pixels[j]):
            j += 1
        out += bytes([j - i - 1]) + b''.join(pixels[i:j])
        i = j
    return bytes(out)


def cmap_bytes():
    return b''.join(bytes([b, g, r]) for r, g, b in PALETTE)


VARIANTS = {
    'rgb24_bottom_left.tga': header(2, 24, 0x00) + raw(24, False),
    'rgb24_top_left.tga': header(2, 24, 0x20) + raw(24, True),
    'rgba32_bottom_left.tga': header(2, 32, 0x08) + raw(32, False),
    'rgba32_rle_top_left.tga': header(10, 32, 0x28) + rle(32, True),
    'rgb24_rle_bottom_left.tga': header(10, 24, 0x00) + rle(24, False),
    'rgb16_bottom_left.tga': header(2, 16, 0x00) + raw(16, False),
    'rgb16_rle_top_left.tga': header(10, 16, 0x20) + rle(16, True),
    'grey8_top_left.tga': header(3, 8, 0x20) + raw('grey', True),
    'indexed8_rle_bottom_left.tga': header(9, 8, 0x00, PALETTE) + cmap_bytes() + rle('index', False),
}

if __name__ == '__main__':
    for name, data in VARIANTS.items():
        with open(name, 'wb') as f:
            f.write(data)
