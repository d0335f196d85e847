#!/usr/bin/env python3
"""Writes the small valid and hostile files of the corpus folders ilbm/, cut/
and macpaint/, each named after what it holds:
python3 tests/corpus/make_ilbm_cut_mac_fixtures.py. The expected outcome of
each file is in README.md and in tests/viewer/readers/ilbm_cut_mac_test.cpp.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


# ---- IFF ----

def chunk(cid, data, length=None):
    n = len(data) if length is None else length
    return cid + struct.pack(">I", n) + data + (b"\0" if len(data) % 2 else b"")


def bmhd(width, height, planes, compression=0, masking=0):
    return struct.pack(">HHhhBBBBHBBHH", width, height, 0, 0, planes, masking, compression, 0, 0, 10, 11,
                       width, height)


def form(kind, width, height, planes, body, compression=0, cmap=None, masking=0, extra=b""):
    chunks = chunk(b"BMHD", bmhd(width, height, planes, compression, masking))
    if cmap is not None:
        chunks += chunk(b"CMAP", cmap)
    chunks += extra + chunk(b"BODY", body)
    return b"FORM" + struct.pack(">I", 4 + len(chunks)) + kind + chunks


def byterun1(data):
    """Literal runs of at most 128 bytes and repeats of 3 or more."""
    out, i = bytearray(), 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]:
            j += 1
        if j - i >= 3:
            out += bytes([257 - (j - i), data[i]])
            i = j
            continue
        j = i
        while j < len(data) and j - i < 128 and not (j + 2 < len(data) and data[j] == data[j + 1] == data[j + 2]):
            j += 1
        out += bytes([j - i - 1]) + data[i:j]
        i = j
    return bytes(out)


def ilbm_rows(pixels, width, height, planes, compress):
    row_bytes = (width + 15) // 16 * 2
    body = bytearray()
    for y in range(height):
        for p in range(planes):
            row = bytearray(row_bytes)
            for x in range(width):
                if pixels[y * width + x] >> p & 1:
                    row[x // 8] |= 0x80 >> (x % 8)
            body += byterun1(bytes(row)) if compress else row
    return bytes(body)


def gradient(width, height, colors):
    return [(x + 3 * y) % colors for y in range(height) for x in range(width)]


def palette(colors):
    return bytes(v for i in range(colors) for v in ((i * 37) % 256, (i * 91) % 256, 255 - (i * 13) % 256))


def ilbm_files():
    w, h = 37, 9
    px4 = gradient(w, h, 16)
    write("ilbm", "ilbm-4-planes-plain.lbm", form(b"ILBM", w, h, 4, ilbm_rows(px4, w, h, 4, False), 0, palette(16)))
    write("ilbm", "ilbm-4-planes-byterun1.lbm", form(b"ILBM", w, h, 4, ilbm_rows(px4, w, h, 4, True), 1, palette(16)))
    px8 = gradient(w, h, 256)
    write("ilbm", "ilbm-8-planes-byterun1.lbm", form(b"ILBM", w, h, 8, ilbm_rows(px8, w, h, 8, True), 1, palette(256)))
    pbm = bytes(gradient(w, h, 256))
    write("ilbm", "pbm-plain-odd-width.lbm",
          form(b"PBM ", w, h, 8, b"".join(pbm[y * w:(y + 1) * w] + b"\0" for y in range(h)), 0, palette(256)))
    write("ilbm", "pbm-byterun1-no-cmap.lbm",
          form(b"PBM ", w, h, 8, b"".join(byterun1(pbm[y * w:(y + 1) * w]) for y in range(h)), 1))
    # Hostile files.
    write("ilbm", "ilbm-short-header.lbm", form(b"ILBM", w, h, 4, b"")[:30])
    write("ilbm", "ilbm-not-form.lbm", b"LIST" + form(b"ILBM", w, h, 4, ilbm_rows(px4, w, h, 4, False))[4:])
    for planes in (0, 9, 24, 200):
        write("ilbm", "ilbm-planes-%d.lbm" % planes, form(b"ILBM", 16, 2, planes, bytes(200)))
    no_body = form(b"ILBM", 16, 2, 1, b"").replace(b"BODY", b"BOXY")
    write("ilbm", "ilbm-no-body.lbm", no_body)
    write("ilbm", "ilbm-cmap-beyond-file.lbm",
          b"FORM" + struct.pack(">I", 0) + b"ILBM" + chunk(b"BMHD", bmhd(16, 2, 4)) +
          b"CMAP" + struct.pack(">I", 0xFFFFFFF0) + palette(5))
    whole = ilbm_rows(px4, w, h, 4, True)
    write("ilbm", "ilbm-body-cut-short.lbm", form(b"ILBM", w, h, 4, whole, 1, palette(16))[:-len(whole) // 2])
    write("ilbm", "ilbm-65535x65535-100-body-bytes.lbm", form(b"ILBM", 65535, 65535, 8, bytes(range(100)), 1))
    write("ilbm", "pbm-65535-wide.lbm", form(b"PBM ", 65535, 3, 8, bytes([0x81, 7]) * 1600, 1))
    write("ilbm", "ilbm-mask-plane.lbm",
          form(b"ILBM", w, h, 2, ilbm_rows(gradient(w, h, 8), w, h, 3, False), 0, palette(4), masking=1))
    write("ilbm", "ilbm-short-cmap.lbm",
          form(b"ILBM", w, h, 5, ilbm_rows(gradient(w, h, 20), w, h, 5, True), 1, palette(20)))


# ---- CUT ----

def cut_row(packets):
    data = b"".join(packets) + b"\0"
    return struct.pack("<H", len(data)) + data


def cut_file(width, height, rows):
    return struct.pack("<HHH", width, height, 0) + b"".join(rows)


def cut_files():
    rows = [cut_row([bytes([0x83, y]), bytes([0x02, 7, 8]), bytes([0x85, 9])]) for y in range(6)]
    write("cut", "cut-10x6.cut", cut_file(10, 6, rows))
    write("cut", "cut-short-header.cut", cut_file(10, 6, rows)[:4])
    write("cut", "cut-ends-mid-row.cut", cut_file(10, 6, rows)[:6 + 3 * len(rows[0]) + 4])
    write("cut", "cut-row-of-6000-pixels.cut", cut_file(6000, 2, [cut_row([bytes([0xFF, 3])] * 48)] * 2))
    write("cut", "cut-row-without-end.cut", cut_file(20, 2, [struct.pack("<H", 0) + bytes([0xFF, 5]) * 300]))
    write("cut", "cut-65535x65535.cut", cut_file(65535, 65535, [cut_row([bytes([0x83, 1])])] * 3))
    cut_pal_files(cut_file(10, 6, rows))


def pal_file(colors, highest, entries=None):
    """A palette file: the 40-byte header, then 6-byte entries in 512-byte
    blocks (an entry never crosses a block)."""
    header = bytearray(40)
    header[0:2] = b"AH"
    header[6] = 10
    header[12:14] = struct.pack("<H", highest)
    data = bytearray(header)
    for i in range(colors if entries is None else entries):
        if 512 - len(data) % 512 < 6:
            data += bytes(512 - len(data) % 512)
        data += struct.pack("<HHH", i, 255 - i % 256, (i * 7) % 256)
    return bytes(data)


def cut_pal_files(picture):
    """cut_pal/: a 16-bit length, the CUT file, then its palette file."""
    def both(name, pal):
        write("cut_pal", name, struct.pack("<H", len(picture)) + picture + pal)
    both("pal-16.bin", pal_file(16, 15))
    both("pal-256-across-blocks.bin", pal_file(256, 255))
    both("pal-promises-more-than-it-holds.bin", pal_file(256, 65535, entries=100))
    both("pal-header-only.bin", pal_file(0, 15))
    both("pal-not-ah.bin", b"XH" + pal_file(16, 15)[2:])


# ---- MacPaint ----

def packbits_rows(rows):
    """All rows as one stream: repeats may run from one row into the next."""
    return byterun1(b"".join(rows))


def mac_rows():
    rows = []
    for y in range(720):
        row = bytearray(72)
        band = (y // 8) % 64
        row[band:band + 8] = b"\xff" * 8
        if y % 90 == 0:
            row[0:5] = bytes([0x5A, 0x81, 0x3C, 0x00, 0xC3])
        rows.append(bytes(row))
    return rows


def macbinary(name, data_length):
    h = bytearray(128)
    h[1] = len(name)
    h[2:2 + len(name)] = name
    h[65:69] = b"PNTG"
    h[69:73] = b"MPNT"
    h[83:87] = struct.pack(">I", data_length)
    return bytes(h)


def mac_files():
    data = bytes(512) + packbits_rows(mac_rows())
    write("macpaint", "mac-plain.mac", data)
    write("macpaint", "mac-macbinary.mac", macbinary(b"picture", len(data)) + data)
    write("macpaint", "mac-100-bytes.mac", data[:100])
    write("macpaint", "mac-cut-at-3000.mac", data[:3000])
    write("macpaint", "mac-only-no-ops.mac", bytes(512) + bytes([128]) * 4000)


if __name__ == "__main__":
    ilbm_files()
    cut_files()
    mac_files()
