#!/usr/bin/env python3
"""Writes the seed corpus of the PSD fuzzer: small flattened documents of each kind the reader takes.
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


def document(mode, depth, channels, packed):
    sample = depth // 8
    planes = []
    for c in range(channels):
        rows = []
        for y in range(H):
            row = bytearray()
            for x in range(W):
                v = (x * 40 + y * 50 + c * 70) % 256 if (x + c) % 3 else 255
                row += bytes([v] * sample)
            rows.append(bytes(row))
        planes.append(rows)
    out = struct.pack('>4sH6sHIIHH', b'8BPS', 1, b'\0' * 6, channels, H, W, depth, mode)
    out += struct.pack('>I', 0) + struct.pack('>I', 0) + struct.pack('>I', 0)
    out += struct.pack('>H', 1 if packed else 0)
    if not packed:
        return out + b''.join(r for p in planes for r in p)
    rows = [packbits(r) for p in planes for r in p]
    return out + b''.join(struct.pack('>H', len(r)) for r in rows) + b''.join(rows)


SEEDS = {
    'rgb8_raw.psd': document(3, 8, 3, False),
    'rgba8_packbits.psd': document(3, 8, 4, True),
    'rgba16_raw.psd': document(3, 16, 4, False),
    'grey8_alpha_packbits.psd': document(1, 8, 2, True),
    'rgb8_extra_channel_packbits.psd': document(3, 8, 5, True),
}

if __name__ == '__main__':
    for name, data in SEEDS.items():
        with open('../corpus/psd/' + name, 'wb') as f:
            f.write(data)
