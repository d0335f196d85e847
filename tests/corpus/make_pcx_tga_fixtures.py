#!/usr/bin/env python3
"""Writes the PCX and Targa files of the corpus folders pcx/ and tga/, small
valid pictures and broken ones, each named after its fault:
python3 tests/corpus/make_pcx_tga_fixtures.py. The expected outcome of each
file is in README.md and in tests/viewer/readers/pcx_tga_hostile_test.cpp.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- PCX ----

def pcx_header(width, height, bits=8, planes=1, plane_bytes=None, version=5,
               manufacturer=10, palette=b"", xmin=0, ymin=0):
    if plane_bytes is None:
        plane_bytes = (width * bits + 7) // 8
        plane_bytes += plane_bytes % 2
    h = struct.pack("<BBBBHHHHHH", manufacturer, version, 1, bits, xmin, ymin,
                    (xmin + width - 1) & 0xFFFF, (ymin + height - 1) & 0xFFFF, 72, 72)
    h += palette.ljust(48, b"\0")[:48]
    h += struct.pack("<BBH", 0, planes, plane_bytes)
    return h.ljust(128, b"\0")


def pcx_rle(data):
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and data[i + run] == data[i] and run < 63:
            run += 1
        if run > 1 or data[i] >= 0xC0:
            out += bytes([0xC0 | run, data[i]])
        else:
            out.append(data[i])
        i += run
    return bytes(out)


def pcx_8bit(width, height, with_palette=True):
    rows = b"".join(pcx_rle(bytes((x * 7 + y * 13) & 0xFF for x in range(width)).ljust(width + width % 2, b"\0"))
                    for y in range(height))
    tail = b"\x0c" + bytes(v for i in range(256) for v in (i, 255 - i, (i * 3) & 0xFF)) if with_palette else b""
    return pcx_header(width, height) + rows + tail


# ---- Targa ----

def tga_header(width, height, depth=24, image_type=2, descriptor=0, id_length=0,
               map_type=0, map_length=0, entry_bits=0):
    return struct.pack("<BBBHHBHHHHBB", id_length, map_type, image_type, 0, map_length, entry_bits,
                       0, 0, width, height, depth, descriptor)


def tga_rle_packets(pixels, size):
    """Repeat packets for runs, literal packets otherwise, across rows."""
    out = bytearray()
    n = len(pixels) // size
    px = [pixels[i * size:(i + 1) * size] for i in range(n)]
    i = 0
    while i < n:
        run = 1
        while i + run < n and px[i + run] == px[i] and run < 128:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + px[i]
            i += run
        else:
            j = i
            while j < n and j - i < 128 and (j + 1 >= n or px[j + 1] != px[j]):
                j += 1
            j = max(j, i + 1)
            out += bytes([j - i - 1]) + b"".join(px[i:j])
            i = j
    return bytes(out)


def tga_24(width, height, rle=False, descriptor=0):
    pixels = bytes(v for y in range(height) for x in range(width)
                   for v in ((x * 20) & 0xFF, (y * 40) & 0xFF, 0x80 if x < width // 2 else 0x10))
    data = tga_rle_packets(pixels, 3) if rle else pixels
    return tga_header(width, height, 24, 10 if rle else 2, descriptor) + data


def tga_cmap(width, height, map_length=256, rle=True):
    cmap = bytes(v for i in range(map_length) for v in ((i * 5) & 0xFF, (i * 3) & 0xFF, i & 0xFF))
    pixels = bytes(((x // 3) + y) & 0xFF for y in range(height) for x in range(width))
    data = tga_rle_packets(pixels, 1) if rle else pixels
    head = tga_header(width, height, 8, 9 if rle else 1, 0x20, id_length=5, map_type=1,
                      map_length=map_length, entry_bits=24)
    return head + b"KAVO!" + cmap + data


def files():
    pcx = {
        # Valid pictures.
        "sample-8bit-vga.pcx": pcx_8bit(21, 9),
        "sample-ega-4-planes.pcx": pcx_header(16, 4, bits=1, planes=4, plane_bytes=2, version=2)
        + bytes([0xC2, 0xF0, 0xC2, 0x0F, 0xC2, 0x33, 0xC2, 0x55] * 4),
        "sample-24bit.pcx": pcx_header(4, 2, planes=3, plane_bytes=4)
        + bytes([0xC4, 0xFF, 0xC4, 0x00, 0xC4, 0x80] * 2),
        "pcx-run-past-row-end.pcx": pcx_header(4, 2, version=0, plane_bytes=4) + bytes([0xC6, 0x11, 0xC4, 0x22]),
        "pcx-run-c0-fills-row.pcx": pcx_header(5, 2, version=0, plane_bytes=6) + bytes([0xC0, 0x07, 0xC0, 0x09]),
        "pcx-palette-mark-in-short-file.pcx": pcx_header(2, 1, plane_bytes=2) + bytes([0x0C, 0x0C]),
        # Broken ones.
        "pcx-short-header.pcx": pcx_header(8, 8)[:40],
        "pcx-wrong-manufacturer.pcx": pcx_header(8, 8, manufacturer=11) + bytes(64),
        "pcx-xmax-below-xmin.pcx": pcx_header(1, 4, xmin=9)[:8] + struct.pack("<H", 3) + pcx_header(1, 4)[10:],
        "pcx-width-0.pcx": pcx_header(0, 4, xmin=9, plane_bytes=2) + bytes(8),
        "pcx-bits-0.pcx": pcx_header(8, 8, bits=0, plane_bytes=2) + bytes(16),
        "pcx-16-bits-a-pixel.pcx": pcx_header(8, 2, bits=16, plane_bytes=16) + bytes(32),
        "pcx-60000-pixel-rows.pcx": pcx_header(60000, 2) + bytes([0xC0, 0x01] * 4),
        "pcx-plane-bytes-65535.pcx": pcx_header(8, 2, plane_bytes=65535) + bytes([0xC0, 0x01] * 4),
        "pcx-truncated-rle.pcx": pcx_8bit(21, 9, with_palette=False)[:150],
        "pcx-truncated-in-run.pcx": pcx_header(8, 2, version=0) + bytes([0xC8]),
        "pcx-24bit-truncated.pcx": pcx_header(8, 4, planes=3) + bytes([0xC8, 0x40] * 5),
        "pcx-4-planes-truncated.pcx": pcx_header(16, 4, bits=1, planes=4, plane_bytes=2, version=2) + bytes([0xC2, 0xF0, 0x01]),
    }
    tga = {
        # Valid pictures.
        "sample-cmap-rle-with-id.tga": tga_cmap(9, 5),
        "sample-24-bottom-right.tga": tga_24(5, 3, descriptor=0x10),
        "sample-16-attribute.tga": tga_header(3, 2, 16, 2, 0x21) + struct.pack("<6H", 0x8000, 0x7C00, 0x03E0,
                                                                             0x001F, 0xFFFF, 0x0000),
        "sample-32-rle.tga": tga_header(4, 2, 32, 10, 0x28) + bytes([0x83, 1, 2, 3, 0, 0x03]) + bytes(range(16)),
        "tga-packet-across-rows.tga": tga_header(4, 3, 8, 11) + bytes([0x89, 0x40, 0x01, 0x10, 0x20]),
        "tga-map-longer-than-256.tga": tga_cmap(4, 2, map_length=300, rle=False),
        "tga-map-of-2-byte-entries.tga": tga_header(2, 1, 8, 1, 0, map_type=1, map_length=2, entry_bits=16)
        + bytes(4) + bytes([0, 1]),
        # Broken ones.
        "tga-short-header.tga": tga_24(4, 4)[:12],
        "tga-width-0.tga": tga_header(0, 4) + bytes(12),
        "tga-height-0.tga": tga_header(4, 0) + bytes(12),
        "tga-depth-0.tga": tga_header(4, 4, 0) + bytes(48),
        "tga-depth-64.tga": tga_header(4, 4, 64) + bytes(128),
        "tga-60000-pixel-rows.tga": tga_header(60000, 2, 8, 3) + bytes(64),
        "tga-short-map.tga": tga_cmap(4, 4)[:18 + 5 + 100],
        "tga-truncated-raw.tga": tga_24(6, 4)[:18 + 40],
        "tga-truncated-rle.tga": tga_24(6, 4, rle=True)[:30],
        "tga-truncated-in-repeat-value.tga": tga_header(4, 2, 24, 10) + bytes([0x87, 1]),
        "tga-id-field-past-end.tga": tga_header(4, 2, 24, 2, id_length=255) + bytes(10),
    }
    return {"pcx": pcx, "tga": tga}


def main():
    for folder, entries in files().items():
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        for name, data in entries.items():
            with open(os.path.join(HERE, folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
