#!/usr/bin/env python3
"""Writes the seed corpus of the PSD fuzzer: small documents of each kind the reader takes, flattened or
with the layer count that says the merged image may be matted (in the layer info, or in a 16-bit tagged
block), its colours straight or matted against white.
Run from this folder: python3 make_seeds.py"""
import struct

W, H = 6, 4


def packbits(row):
    out, i = bytearray(), 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 128 and row[i + run] == row[i]:
            run += 1
        if run > 1:
            out += bytes([257 - run, row[i]])
            i += run
        else:
            out += bytes([0, row[i]])
            i += 1
    return bytes(out)


def value(x, y, c):
    return (x * 40 + y * 50 + c * 70) % 256 if (x + c) % 3 else 255


def document(mode, depth, channels, packed, layers=b'', matted=False):
    """matted: the colours are matted against white by the first extra channel, as Photoshop stores them."""
    sample = depth // 8
    colours = 3 if mode == 3 else 1
    planes = []
    for c in range(channels):
        rows = []
        for y in range(H):
            row = bytearray()
            for x in range(W):
                v = value(x, y, c)
                if matted and c < colours:
                    a = value(x, y, colours)
                    v = (v * a + 127) // 255 + 255 - a
                row += bytes([v] * sample)
            rows.append(bytes(row))
        planes.append(rows)
    out = struct.pack('>4sH6sHIIHH', b'8BPS', 1, b'\0' * 6, channels, H, W, depth, mode)
    out += struct.pack('>I', 0) + struct.pack('>I', 0) + struct.pack('>I', len(layers)) + layers
    out += struct.pack('>H', 1 if packed else 0)
    if not packed:
        return out + b''.join(r for p in planes for r in p)
    rows = [packbits(r) for p in planes for r in p]
    return out + b''.join(struct.pack('>H', len(r)) for r in rows) + b''.join(rows)


def section(body):
    return struct.pack('>I', len(body)) + body


# Layer info holding only its count (negative: transparent layers), then an empty global layer mask info.
MATTED_LAYERS = section(struct.pack('>h', -1)) + section(b'')
# A 16-bit document's layer info is empty; its count is in an 'Lr16' block after another tagged block.
MATTED_LR16 = section(b'') + section(b'') + b'8BIMlnsr' + section(b'bgnd') + b'8BIMLr16' + section(
    struct.pack('>h', -1) + b'\0\0')

SEEDS = {
    'rgb8_raw.psd': document(3, 8, 3, False),
    'rgba8_packbits.psd': document(3, 8, 4, True),
    'rgba16_raw.psd': document(3, 16, 4, False),
    'grey8_alpha_packbits.psd': document(1, 8, 2, True),
    'rgb8_extra_channel_packbits.psd': document(3, 8, 5, True),
    'rgba8_matted_layers_packbits.psd': document(3, 8, 4, True, MATTED_LAYERS),
    'rgba16_matted_lr16_raw.psd': document(3, 16, 4, False, MATTED_LR16),
    'rgba8_matted_white_layers_packbits.psd': document(3, 8, 4, True, MATTED_LAYERS, True),
    'rgba16_matted_white_lr16_raw.psd': document(3, 16, 4, False, MATTED_LR16, True),
}

if __name__ == '__main__':
    for name, data in SEEDS.items():
        with open('../corpus/psd/' + name, 'wb') as f:
            f.write(data)
