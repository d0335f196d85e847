#!/usr/bin/env python3
"""Writes the hand-made BMP and TIFF files of tests/corpus/bmp and tests/corpus/tiff.

Each file is named after what it holds or the fault it carries; the README
lists what the viewer must make of each. Run from the repository root:
    python3 tests/corpus/make_bmp_tiff_fixtures.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


# ---- BMP ----

def palette(n):
    """n distinct colours, blue green red reserved."""
    out = b""
    for i in range(n):
        out += bytes([(i * 97 + 40) % 256, (i * 53 + 10) % 256, (i * 29 + 200) % 256, 0])
    return out


def bmp(width, height, bits, compression, data, colors=None, header_size=40, offset=None):
    colors = colors if colors is not None else (1 << bits if bits <= 8 else 0)
    table = palette(colors)
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(data), 2835, 2835,
                       colors, 0)
    info += bytes(max(0, header_size - 40))
    start = 14 + len(info) + len(table)
    head = b"BM" + struct.pack("<IHHI", start + len(data), 0, 0, start if offset is None else offset)
    return head + info + table + data


def bmp_files():
    # RLE8, 13 x 6: runs, odd absolute runs, a delta, an end of bitmap mid-row.
    rle8 = bytes([
        0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x07, 0x0A, 0x00, 0x00,  # row 5 (bottom): 13 pixels
        0x00, 0x05, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x08, 0x09, 0x00, 0x00,  # row 4: absolute 5, run 8
        0x02, 0x0B, 0x00, 0x02, 0x05, 0x01, 0x04, 0x0C, 0x00, 0x00,              # 2 pixels, delta (5, 1), 4 pixels
        0x0D, 0x0E, 0x00, 0x00,                                                  # row 2: 13 pixels
        0x06, 0x03, 0x00, 0x01,                                                  # row 1: 6 pixels, end of bitmap
    ])
    write("bmp", "bmp-rle8-runs-delta-end-mid-row.bmp", bmp(13, 6, 8, 1, rle8, colors=16))
    # RLE4, 11 x 5: nibble runs, odd absolute runs (3 and 5 pixels), a delta, an end of bitmap mid-row.
    rle4 = bytes([
        0x05, 0x12, 0x00, 0x03, 0x34, 0x50, 0x03, 0x66, 0x00, 0x00,  # 5 + 3 + 3 pixels
        0x00, 0x05, 0x78, 0x9A, 0xB0, 0x00, 0x06, 0xCD, 0x00, 0x00,  # absolute 5, run 6
        0x02, 0xEF, 0x00, 0x02, 0x03, 0x01, 0x04, 0x21, 0x00, 0x00,  # 2, delta (3, 1), 4
        0x0B, 0x43, 0x00, 0x01,                                      # row 1: 11 pixels, end of bitmap
    ])
    write("bmp", "bmp-rle4-runs-delta-end-mid-row.bmp", bmp(11, 5, 4, 2, rle4, colors=16))
    # A run that fills the row's padding: pixels 13 to 15 of a 13-pixel row are dropped.
    write("bmp", "bmp-rle8-run-into-padding.bmp",
          bmp(13, 2, 8, 1, bytes([0x10, 0x04, 0x00, 0x00, 0x0D, 0x02, 0x00, 0x01]), colors=16))
    # Top-down rows: 4 bits, 7 x 3, height -3.
    rows = b"".join(bytes([(r * 16 + c * 3) % 256 for c in range(4)]) for r in range(3))
    write("bmp", "bmp-top-down-4-bit.bmp", bmp(7, -3, 4, 0, rows))

    # Faults.
    write("bmp", "bmp-short-header.bmp", b"BM" + bytes(8))
    write("bmp", "bmp-magic-bx.bmp", b"BX" + bmp(4, 4, 8, 0, bytes(16))[2:])
    write("bmp", "bmp-header-size-64.bmp", bmp(4, 4, 8, 0, bytes(16), header_size=64))
    write("bmp", "bmp-rle-past-row.bmp", bmp(8, 2, 8, 1, bytes([0x05, 0x01, 0x05, 0x02, 0x00, 0x01]), colors=4))
    write("bmp", "bmp-rle-absolute-past-row.bmp",
          bmp(4, 2, 8, 1, bytes([0x00, 0x09]) + bytes(range(9)) + b"\x00\x00\x01", colors=4))
    write("bmp", "bmp-rle-delta-past-row.bmp", bmp(4, 2, 8, 1, bytes([0x00, 0x02, 0x09, 0x00, 0x00, 0x01]), colors=4))
    write("bmp", "bmp-rle-truncated.bmp", bmp(8, 4, 8, 1, bytes([0x04, 0x01, 0x00, 0x00, 0x03]), colors=4))
    write("bmp", "bmp-rle-only-end-of-line-marks.bmp", bmp(8, 4, 8, 1, bytes([0x00, 0x00] * 100), colors=4))
    write("bmp", "bmp-delta-above-top.bmp", bmp(8, 3, 8, 1, bytes([0x02, 0x01, 0x00, 0x02, 0x00, 0x09, 0x02, 0x02]),
                                               colors=4))
    write("bmp", "bmp-rows-truncated.bmp", bmp(8, 4, 8, 0, bytes(8 * 2 + 3)))
    write("bmp", "bmp-24-bits.bmp", bmp(2, 2, 24, 0, bytes(16)))
    write("bmp", "bmp-60000-pixel-rows.bmp", bmp(60000, 1, 1, 0, bytes(7500)))
    write("bmp", "bmp-data-offset-past-end.bmp", bmp(4, 4, 8, 0, bytes(16), offset=100000))
    write("bmp", "bmp-top-down-rle.bmp", bmp(4, -2, 8, 1, bytes([0x04, 0x01, 0x00, 0x01]), colors=4))
    write("bmp", "bmp-300-colors.bmp", bmp(4, 2, 8, 0, bytes(range(8)), colors=300))


# ---- TIFF ----

def lzw_tiff(data):
    """TIFF LZW of data: literal codes only, a clear code every 200 codes, so every code is 9 bits."""
    codes = []
    for i in range(0, len(data), 200):
        codes.append(256)
        codes.extend(data[i:i + 200])
    codes.append(257)
    bits, held, out = 0, 0, bytearray()
    for c in codes:
        bits = bits << 9 | c
        held += 9
        while held >= 8:
            held -= 8
            out.append(bits >> held & 0xFF)
    if held:
        out.append(bits << (8 - held) & 0xFF)
    return bytes(out)


def packbits(row):
    """Literal packets of at most 128 bytes."""
    out = bytearray()
    for i in range(0, len(row), 128):
        piece = row[i:i + 128]
        out.append(len(piece) - 1)
        out += piece
    return bytes(out)


def tiff(width, height, strips, rows_per_strip, bits=8, samples=1, photometric=1, compression=1, colormap=None,
         big=False, extra=(), drop=(), next_ifd=0, self_ifd=False, offsets_type=4, strip_last=False):
    """A TIFF file: the header, the strips, the colour map and the directory last; with
    strip_last one strip after the directory, ending the file."""
    e = ">" if big else "<"
    body = bytearray(b"MM" if big else b"II")
    body += struct.pack(e + "HI", 42, 0)
    offsets = []
    for s in ([] if strip_last else strips):
        offsets.append(len(body))
        body += s
        if len(body) % 2:
            body.append(0)
    if strip_last:
        offsets = [0]  # set below, once the directory's place is known
    entries = {
        256: (3, [width]), 257: (3, [height]), 258: (3, [bits] * samples), 259: (3, [compression]),
        262: (3, [photometric]), 273: (offsets_type, offsets), 277: (3, [samples]), 278: (3, [rows_per_strip]),
        279: (4, [len(s) for s in strips]), 284: (3, [1]),
    }
    if colormap is not None:
        entries[320] = (3, colormap)
    for tag, typ, values in extra:
        entries[tag] = (typ, values)
    for tag in drop:
        entries.pop(tag, None)

    def field(typ, values):
        nonlocal body
        fmt = {3: "H", 4: "I"}[typ]
        packed = b"".join(struct.pack(e + fmt, v) for v in values)
        if len(packed) <= 4:
            return packed + bytes(4 - len(packed))
        at = len(body)
        body += packed
        return struct.pack(e + "I", at)

    fields = {tag: field(typ, values) for tag, (typ, values) in entries.items()}
    ifd = len(body)
    if strip_last:
        fields[273] = struct.pack(e + "I", ifd + 2 + 12 * len(entries) + 4)
    body += struct.pack(e + "H", len(entries))
    for tag in sorted(entries):
        typ, values = entries[tag]
        body += struct.pack(e + "HHI", tag, typ, len(values)) + fields[tag]
    body += struct.pack(e + "I", ifd if self_ifd else next_ifd)
    body[4:8] = struct.pack(e + "I", ifd)
    if strip_last:
        body += strips[0]
    return bytes(body)


def grey_picture(width, height):
    return bytes((x * 9 + y * 23) % 256 for y in range(height) for x in range(width))


def tiff_files():
    w, h = 21, 10
    pic = grey_picture(w, h)
    rows = [pic[y * w:(y + 1) * w] for y in range(h)]
    # LZW, big-endian, strips of 4 rows (the last one 2 rows), each a stream of its own.
    strips = [lzw_tiff(b"".join(rows[y:y + 4])) for y in range(0, h, 4)]
    write("tiff", "tiff-lzw-three-strips-mm.tif", tiff(w, h, strips, 4, compression=5, big=True))
    write("tiff", "tiff-packbits-two-strips.tif",
          tiff(w, h, [b"".join(packbits(r) for r in rows[y:y + 5]) for y in (0, 5)], 5, compression=32773))
    # Two strip offsets as shorts in the value field, as tiffcp writes small tables.
    write("tiff", "tiff-strip-table-in-field-mm.tif",
          tiff(w, h, [b"".join(rows[:5]), b"".join(rows[5:])], 5, big=True, offsets_type=3))
    write("tiff", "tiff-self-pointing-ifd.tif", tiff(w, h, [pic], h, self_ifd=True))

    # Faults.
    good = tiff(w, h, [pic], h)
    write("tiff", "tiff-magic-43.tif", good[:2] + struct.pack("<H", 43) + good[4:])
    write("tiff", "tiff-ifd-past-end.tif", good[:4] + struct.pack("<I", 1 << 20) + good[8:])
    write("tiff", "tiff-65535-entries.tif", b"II" + struct.pack("<HIH", 42, 8, 65535) + bytes(12 * 40))
    write("tiff", "tiff-strip-offset-past-end.tif",
          tiff(w, h, [pic], h, extra=[(273, 4, [1 << 24]), (279, 4, [len(pic)])]))
    write("tiff", "tiff-strip-offset-past-end-lzw.tif",
          tiff(w, h, [lzw_tiff(pic)], h, compression=5, extra=[(273, 4, [1 << 24])]))
    write("tiff", "tiff-short-strip-table.tif", tiff(w, h, [pic], 2, extra=[(273, 4, [8, 50, 90])]))
    write("tiff", "tiff-no-strip-offsets.tif", tiff(w, h, [pic], h, drop=[273]))
    write("tiff", "tiff-16-bit-samples.tif", tiff(w, 2, [bytes(4 * w)], 2, bits=16))
    write("tiff", "tiff-two-samples.tif", tiff(w, 2, [bytes(4 * w)], 2, samples=2))
    write("tiff", "tiff-compression-7.tif", tiff(w, h, [pic], h, compression=7))
    write("tiff", "tiff-ccitt.tif", tiff(w, h, [pic], h, bits=1, compression=2))
    write("tiff", "tiff-predictor-3.tif", tiff(w, h, [lzw_tiff(pic)], h, compression=5, extra=[(317, 3, [3])]))
    bad = bytearray(lzw_tiff(pic))
    bad[0:3] = bytes([0x80, 0x4B, 0x00])  # clear, then code 300 (beyond the table) as the first code
    write("tiff", "tiff-lzw-code-beyond-table.tif", tiff(w, h, [bytes(bad)], h, compression=5))
    write("tiff", "tiff-lzw-strip-cut.tif", tiff(w, h, [lzw_tiff(pic)[:90]], h, compression=5, strip_last=True))
    write("tiff", "tiff-packbits-cut.tif", tiff(w, h, [b"".join(packbits(r) for r in rows)[:100]], h,
                                                compression=32773, strip_last=True))
    write("tiff", "tiff-rows-cut.tif", tiff(w, h, [pic[:100]], h, strip_last=True))
    write("tiff", "tiff-60000-pixel-rows.tif", tiff(60000, 1, [bytes(7500)], 1, bits=1))


if __name__ == "__main__":
    bmp_files()
    tiff_files()
