#!/usr/bin/env python3
"""Writes the small valid and hostile files of the corpus folders pictor/,
colorix/ (SCG: 16-colour planar), colorix_sci/ (SCI: 256 colours), bif/ and
sstv/, and the inputs of screen_files/ (a 16-byte plan, then the file),
each named after what it holds:
python3 tests/corpus/make_screen_file_fixtures.py. The expected outcome of
each file is in README.md.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def indices(width, height, colors):
    return [[(y // 3 if x < width // 3 else x * 5 + y * 3) % colors for x in range(width)] for y in range(height)]


def plane_row(row, plane, whole_bytes_only=False):
    out = bytearray()
    n = len(row) // 8 if whole_bytes_only else (len(row) + 7) // 8
    for b in range(n):
        v = 0
        for i in range(8):
            x = b * 8 + i
            if x < len(row) and row[x] >> plane & 1:
                v |= 0x80 >> i
        out.append(v)
    return bytes(out)


# ---- Pictor / PC Paint ----

def code_runs(data, marker):
    out, i = bytearray(), 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 65535:
            j += 1
        n = j - i
        if n >= 4 or data[i] == marker:
            out += bytes([marker]) + (bytes([n]) if n <= 255 else b"\0" + struct.pack("<H", n)) + bytes([data[i]])
        else:
            out += bytes([data[i]]) * n
        i = j
    return bytes(out)


def blocks(stream, size, marker=0xAA, count=None):
    parts = [stream[i:i + size] for i in range(0, len(stream), size)]
    out = bytearray(struct.pack("<H", len(parts) if count is None else count))
    for part in parts:
        coded = code_runs(part, marker)
        out += struct.pack("<HHB", len(coded) + 5, len(part), marker) + coded
    return bytes(out)


def pic_header(width, height, plane_byte, ptype, palette):
    return struct.pack("<HHHHHBBBHH", 0x1234, width, height, 0, 0, plane_byte, 0xFF, ord("M"), ptype,
                       len(palette)) + palette


def six_bit(colors):
    return bytes(v for i in range(colors) for v in (i % 64, (i * 5 + 20) % 64, 63 - i % 64))


EGA = bytes((i * 11 + 5) & 0x3F for i in range(16))


def pic_bytes(width, height, colors=256):
    rows = indices(width, height, colors)
    return b"".join(bytes(r) for r in reversed(rows))


def pic_packed(width, height):
    rows = indices(width, height, 16)
    return b"".join(bytes(r[x] << 4 | r[x + 1] for x in range(0, width - 1, 2)) for r in reversed(rows))


def pic_planar(width, height, planes=4):
    rows = indices(width, height, 16)
    return b"".join(plane_row(r, p) for p in range(planes) for r in reversed(rows))


def pictor():
    write("pictor", "pictor-vga-24x10.pic", pic_header(24, 10, 0x08, 4, six_bit(256)) + blocks(pic_bytes(24, 10), 100))
    write("pictor", "pc-paint-ega-32x8.pic", pic_header(32, 8, 0x04, 3, EGA) + blocks(pic_packed(32, 8), 50))
    write("pictor", "pictor-ega-40x12.pic", pic_header(40, 12, 0x31, 3, EGA) + blocks(pic_planar(40, 12), 70))
    write("pictor", "pictor-run-of-1000.pic",
          pic_header(100, 12, 0x08, 4, six_bit(256)) + blocks(bytes([9]) * 1000 + pic_bytes(100, 2), 4000))
    write("pictor", "pictor-palette-type-2.pic", pic_header(16, 4, 0x08, 2, b"\x33" * 40) + blocks(pic_bytes(16, 4), 64))
    vp = struct.pack("<HH", 640, 4) + b"\0" * 12 + bytes(range(256)) * 10
    write("pictor", "viewpoint-640x4.pic", vp)
    write("pictor", "av-cut-at-2000.pic", (b"AV" + b"\0" * 126 + bytes(range(256)) * 3 + bytes(2000))[:2000])
    write("pictor", "pic-short-header.pic", pic_header(8, 8, 0x08, 0, b"")[:16])
    write("pictor", "pic-plane-byte-ff.pic", pic_header(8, 8, 0xFF, 0, b"") + blocks(bytes(64), 64))
    write("pictor", "pic-ega-palette-17.pic", pic_header(8, 8, 0x04, 3, bytes(17)))
    write("pictor", "pic-65535-square-one-block.pic",
          pic_header(65535, 65535, 0x08, 4, six_bit(256)) + bytes([1, 0, 10, 0, 0xE8, 3, 0xAA, 0xAA, 0, 0xFF, 0xFF, 7]))
    write("pictor", "pic-block-size-below-5.pic", pic_header(8, 2, 0x08, 4, six_bit(256)) + bytes([1, 0, 4, 0, 16, 0, 0xAA]))
    write("pictor", "pc-paint-rows-of-2000-bytes.pic",
          pic_header(4000, 2, 0x04, 3, EGA) + blocks(bytes([0x12, 0x34, 0x56]) * 1333 + bytes(1), 4000))
    planar = pic_header(64, 20, 0x31, 3, EGA) + blocks(pic_planar(64, 20), 300)
    write("pictor", "pictor-ega-cut-short.pic", planar[:len(planar) // 2])
    write("pictor", "pic-out-of-blocks.pic", pic_header(24, 10, 0x08, 4, six_bit(256)) + blocks(pic_bytes(24, 10), 48, count=1))


# ---- ColoRIX / EGA Paint ----

def rix(width, height, planar, colors):
    rows = indices(width, height, colors)
    head = b"RIX3" + struct.pack("<HHBB", width, height, 0xAF, 0) + six_bit(colors)
    if planar:
        return head + b"".join(plane_row(r, p, True) for r in rows for p in range(4))
    return head + b"".join(bytes(r) for r in rows)


def colorix():
    write("colorix", "scg-40x10.scg", rix(40, 10, True, 16))
    write("colorix", "scg-cut-short.scg", rix(64, 20, True, 16)[:200])
    big = bytearray(rix(8, 1, True, 16))
    big[4:8] = struct.pack("<HH", 4000, 3000)
    write("colorix", "scg-4000x3000-100-bytes.scg", bytes(big[:58]) + bytes([0x5A]) * 100)
    write("colorix", "scg-short-header.scg", b"RIX3\x01\x00")
    write("colorix", "scg-not-rix3.scg", b"RIXX" + bytes(80))
    write("colorix_sci", "sci-32x8.sci", rix(32, 8, False, 256))
    write("colorix_sci", "sci-cut-short.sci", rix(64, 20, False, 256)[:-70])
    write("colorix_sci", "sci-palette-cut-short.sci", rix(4, 1, False, 256)[:300])
    write("colorix_sci", "sci-5000-wide.sci", rix(5000, 1, False, 256))


# ---- BIF and SSTV ----

def bif_and_sstv():
    write("bif", "bif-320x240.bif", b"\x01" + bytes((x + y) & 0xFF for y in range(240) for x in range(320)))
    write("bif", "bif-640x480-cut-at-3000.bif", b"\x00" + bytes(i & 0xFF for i in range(2999)))
    write("bif", "bif-empty.bif", b"")
    write("bif", "bif-size-byte-only.bif", b"\x07")
    frame = bytes(v for y in range(240) for x in range(256) for v in (x >> 2, y >> 2, (x ^ y) >> 2 & 63))
    write("sstv", "sstv-frame.hrz", frame)
    write("sstv", "sstv-one-row.hrz", frame[:768])
    write("sstv", "sstv-empty.hrz", b"")


# ---- The shared pieces ----

def plan(width, height, y, column, pixels, palette_size, plane, flags, ega_values, row_bytes=80):
    """The first 16 bytes of a screen_files input (tests/fuzz/screen_files_fuzz.cpp)."""
    return struct.pack("<HHHHHHBBBB", width, height, y, column, pixels, palette_size, plane, flags, ega_values,
                       row_bytes // 16)


def shared_pieces():
    row = bytes((0xF0, 0x0F, 0xAA, 0x55)) * 20
    rows = bytes(i & 0xFF for i in range(40 * 64))
    planar, six_bit, doubled = 1, 2, 4
    write("screen_files", "planar-ega-values.bin", plan(640, 480, 10, 3, 40, 0, 2, planar, 16) + bytes(16) + row + rows)
    write("screen_files", "planar-doubled-past-the-edge.bin",
          plan(200, 100, 90, 70, 640, 0, 1, planar | doubled, 5, 320) + bytes(5) + row * 4)
    write("screen_files", "planar-beyond-the-lines.bin", plan(640, 480, 60000, 0, 65535, 0, 3, planar, 0) + row)
    write("screen_files", "256-six-bit-palette.bin", plan(320, 200, 0, 0, 320, 48, 0, six_bit | 8, 0)
          + bytes(range(48)) + row + rows)
    write("screen_files", "256-palette-too-large.bin", plan(800, 600, 5, 0, 5000, 769, 0, six_bit, 0) + bytes(40))
    write("screen_files", "rows-cut-short.bin", plan(1024, 768, 3, 0, 1024, 0, 0, 0, 0) + row + bytes(100))


pictor()
colorix()
bif_and_sstv()
shared_pieces()
