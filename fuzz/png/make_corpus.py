#!/usr/bin/env python3
# Writes the seed corpus of fuzz_png into fuzz/corpus/png: small files of every colour type and bit
# depth, with and without a transparent colour, one interlaced, with colour-space and text chunks, and a
# few damaged ones (cut short, a broken chunk type, a wrong checksum).
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'corpus', 'png')


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def png(width, height, depth, colour, rows, extra=b'', interlace=0, after=b''):
    header = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, interlace)
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra + chunk(b'IDAT', zlib.compress(raw, 9))
            + after + chunk(b'IEND', b''))


def samples(count, seed):
    return bytes((seed * 37 + i * 101) & 0xff for i in range(count))


def rows(width, height, bits_per_pixel, seed=1):
    size = (width * bits_per_pixel + 7) // 8
    return [samples(size, seed + y) for y in range(height)]


def adam7(width, height, bytes_per_pixel, pixels):
    # The seven passes of an interlaced image, each a list of rows, from whole-byte pixels.
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = []
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            row = b''.join(pixels[y][x * bytes_per_pixel:(x + 1) * bytes_per_pixel] for x in range(x0, width, dx))
            if row:
                out.append(row)
    return out


def write(name, data):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    texts = chunk(b'tEXt', b'Title\0a texture') + chunk(b'iTXt', b'Comment\0\0\0en\0\0written')
    space = chunk(b'gAMA', struct.pack('>I', 45455)) + chunk(
        b'cHRM', struct.pack('>8I', 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))
    write('grey1.png', png(9, 5, 1, 0, rows(9, 5, 1)))
    write('grey2_transparent.png', png(7, 4, 2, 0, rows(7, 4, 2), chunk(b'tRNS', b'\0\1')))
    write('grey8.png', png(6, 6, 8, 0, rows(6, 6, 8), texts))
    write('grey16_transparent.png', png(5, 3, 16, 0, rows(5, 3, 16), chunk(b'tRNS', b'\0\1')))
    write('grey_alpha8.png', png(4, 4, 8, 4, rows(4, 4, 16), chunk(b'sRGB', b'\0')))
    write('rgb8_transparent.png', png(6, 5, 8, 2, rows(6, 5, 24), chunk(b'tRNS', b'\0\1\0\1\0\1') + space))
    write('rgb16.png', png(3, 3, 16, 2, rows(3, 3, 48), chunk(b'pHYs', struct.pack('>IIB', 3780, 3780, 1))))
    write('rgba8.png', png(8, 8, 8, 6, rows(8, 8, 32), chunk(b'oFFs', struct.pack('>iiB', 4, -3, 0)),
                           after=chunk(b'tEXt', b'Author\0nobody')))
    write('rgba16.png', png(2, 5, 16, 6, rows(2, 5, 64)))
    palette = chunk(b'PLTE', samples(3 * 6, 9)) + chunk(b'tRNS', b'\x00\x80\xff')
    write('palette1.png', png(10, 3, 1, 3, rows(10, 3, 1), chunk(b'PLTE', samples(6, 4))))
    write('palette4_transparent.png', png(5, 5, 4, 3, rows(5, 5, 4), palette))
    write('palette8_past_palette.png', png(6, 4, 8, 3, rows(6, 4, 8), palette))
    pixels = rows(9, 7, 24, 5)
    write('rgb8_interlaced.png', png(9, 7, 8, 2, adam7(9, 7, 3, pixels), interlace=1))
    whole = png(16, 16, 8, 2, rows(16, 16, 24, 3))
    write('damaged_cut_half.png', whole[:len(whole) // 2])
    broken = bytearray(whole)
    broken[36] = 0
    write('damaged_chunk_type.png', bytes(broken))
    checksum = bytearray(whole)
    checksum[-13] ^= 0x10
    write('damaged_checksum.png', bytes(checksum))
    write('damaged_no_end.png', whole[:-12])


if __name__ == '__main__':
    main()
