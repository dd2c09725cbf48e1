#!/usr/bin/env python3
"""Independent check of a picture file written by the store: parses the container with the
standard library only and prints "<format> <width> <height> <bits>" or "bad <reason>".

PNG: signature, every chunk's CRC, IHDR, the inflated IDAT size against the rows.
JPEG: SOI, the marker chain up to a start-of-frame, the frame size, EOI at the end.
BMP: file header, info header, pixel data inside the file.
GIF: signature, logical screen, global colour table, image descriptor, trailer.
"""
import struct
import sys
import zlib


def check_png(d):
    if d[:8] != b"\x89PNG\r\n\x1a\n":
        return "bad signature"
    pos, ihdr, idat = 8, None, b""
    while pos < len(d):
        length, kind = struct.unpack(">I4s", d[pos:pos + 8])
        body = d[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", d[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            return "bad crc in " + kind.decode("latin-1")
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if ihdr is None:
        return "no IHDR"
    w, h, depth, colour, _, _, interlace = ihdr
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    if interlace == 0 and len(raw) != h * (1 + (w * channels * depth + 7) // 8):
        return "bad pixel data size"
    return "png %d %d %d" % (w, h, depth * channels)


def check_jpeg(d):
    if d[:2] != b"\xff\xd8" or d[-2:] != b"\xff\xd9":
        return "bad SOI/EOI"
    pos = 2
    while pos < len(d):
        if d[pos] != 0xFF:
            return "bad marker"
        marker = d[pos + 1]
        length, = struct.unpack(">H", d[pos + 2:pos + 4])
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            bits, h, w, comps = struct.unpack(">BHHB", d[pos + 4:pos + 10])
            return "jpeg %d %d %d" % (w, h, bits * comps)
        pos += 2 + length
    return "no frame"


def check_bmp(d):
    if d[:2] != b"BM":
        return "bad signature"
    offset, = struct.unpack("<I", d[10:14])
    size, w, h, planes, bits, comp = struct.unpack("<IiiHHI", d[14:34])
    stride = (w * bits + 31) // 32 * 4
    if planes != 1 or comp not in (0, 3) or offset + stride * abs(h) > len(d):
        return "bad header"
    return "bmp %d %d %d" % (w, abs(h), bits)


def check_gif(d):
    if d[:6] not in (b"GIF87a", b"GIF89a") or d[-1:] != b";":
        return "bad signature or trailer"
    w, h, flags = struct.unpack("<HHB", d[6:11])
    pos = 13
    bits = (flags & 7) + 1
    if flags & 0x80:
        pos += 3 * (1 << bits)
    while d[pos] == 0x21:  # extensions
        pos += 2
        while d[pos]:
            pos += d[pos] + 1
        pos += 1
    if d[pos] != 0x2C:
        return "no image descriptor"
    _, _, iw, ih = struct.unpack("<HHHH", d[pos + 1:pos + 9])
    if (iw, ih) != (w, h):
        return "image size differs from screen"
    return "gif %d %d %d" % (w, h, bits)


def main():
    d = open(sys.argv[1], "rb").read()
    for check in (check_png, check_jpeg, check_bmp, check_gif):
        kind = check.__name__[6:]
        if (kind == "png" and d[:4] == b"\x89PNG") or (kind == "jpeg" and d[:2] == b"\xff\xd8") \
                or (kind == "bmp" and d[:2] == b"BM") or (kind == "gif" and d[:3] == b"GIF"):
            try:
                print(check(d))
            except Exception as e:  # a malformed file is a failed check, not a crash
                print("bad " + type(e).__name__)
            return
    print("bad unknown format")


main()
