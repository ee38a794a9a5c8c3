#!/usr/bin/env python3
"""Writes the image fuzzer's seeds (corpus/image) and its dictionary
(image.dict).

Valid images of every PNG kind and of baseline and progressive JPEGs, 16x12
each, written by ImageMagick's convert; JPEGs with restart markers, which
convert does not write, by the small encoder below; and the hostile JPEGs
the loader refuses, made by editing the valid ones. Run it again after
changing it:

    make_image_seeds.py [OUTDIR]
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PNG_KINDS = {
    "png_gray1": ["-colorspace", "Gray", "-depth", "1", "-define", "png:color-type=0", "-define", "png:bit-depth=1"],
    "png_gray4": ["-colorspace", "Gray", "-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4"],
    "png_gray8": ["-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0"],
    "png_gray16": ["-colorspace", "Gray", "-evaluate", "multiply", "1.001", "-depth", "16",
                   "-define", "png:bit-depth=16", "-define", "png:color-type=0"],
    "png_gray_alpha": ["-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                       "-depth", "8", "-define", "png:color-type=4"],
    "png_palette": ["-colors", "16", "-depth", "8", "-define", "png:color-type=3"],
    "png_rgb": ["-depth", "8", "-define", "png:color-type=2"],
    "png_rgb16": ["-evaluate", "multiply", "1.001", "-depth", "16", "-define", "png:bit-depth=16",
                  "-define", "png:color-type=2"],
    "png_rgba": ["-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-depth", "8",
                 "-define", "png:color-type=6"],
    "png_rgba16": ["-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-depth", "16",
                   "-define", "png:bit-depth=16", "-define", "png:color-type=6"],
    "png_rgb_interlaced": ["-interlace", "PNG", "-depth", "8", "-define", "png:color-type=2"],
}
JPEG_KINDS = {
    "jpeg_gray": ["-colorspace", "Gray"],
    "jpeg_444": ["-sampling-factor", "1x1,1x1,1x1"],
    "jpeg_422": ["-sampling-factor", "2x1,1x1,1x1"],
    "jpeg_420": ["-sampling-factor", "2x2,1x1,1x1"],
    "jpeg_progressive_gray": ["-colorspace", "Gray", "-interlace", "JPEG"],
    "jpeg_progressive_444": ["-sampling-factor", "1x1,1x1,1x1", "-interlace", "JPEG"],
    "jpeg_progressive_420": ["-sampling-factor", "2x2,1x1,1x1", "-interlace", "JPEG"],
}


def convert(src, args, out):
    subprocess.run(["convert", src, "-strip", "-define", "png:exclude-chunks=date,time"] + args + [out],
                   check=True)
    with open(out.split(":")[-1], "rb") as f:
        return f.read()


def png_chunks(data):
    i, out = 8, []
    while i < len(data):
        n, kind = struct.unpack(">I4s", data[i:i + 8])
        out.append((kind, data[i + 8:i + 8 + n]))
        i += 12 + n
    return out


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_split_idat(data, parts):
    out = data[:8]
    for kind, body in png_chunks(data):
        if kind == b"IDAT":
            k = len(body) // parts
            for p in range(parts):
                out += png_chunk(kind, body[p * k:(p + 1) * k if p < parts - 1 else len(body)])
        else:
            out += png_chunk(kind, body)
    return out


def jpeg_segments(data):
    """(marker, bytes) pairs up to the first scan; the rest as marker 0."""
    i, out = 2, [(0xD8, b"\xff\xd8")]
    while i < len(data):
        m = data[i + 1]
        if m == 0xDA:
            out.append((0, data[i:]))
            break
        n = struct.unpack(">H", data[i + 2:i + 4])[0]
        out.append((m, data[i:i + 2 + n]))
        i += 2 + n
    return out


def jpeg_without(data, marker):
    return b"".join(b for m, b in jpeg_segments(data) if m != marker)


def huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
AC_BITS = [1] + [0] * 15  # one code, the end of block
AC_VALUES = [0]


def restart_jpeg(components, sampling, shade):
    """A 16x16 baseline JPEG of flat blocks, one restart interval per MCU."""
    w = h = 16
    hmax = max(s[0] for s in sampling)
    vmax = max(s[1] for s in sampling)
    out = b"\xff\xd8"
    out += b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    sof = struct.pack(">BHHB", 8, h, w, components)
    for c in range(components):
        sof += bytes([c + 1, sampling[c][0] << 4 | sampling[c][1], 0])
    out += b"\xff\xc0" + struct.pack(">H", 2 + len(sof)) + sof
    for tc, bits, values in ((0, DC_BITS, DC_VALUES), (1, AC_BITS, AC_VALUES)):
        body = bytes([tc << 4]) + bytes(bits) + bytes(values)
        out += b"\xff\xc4" + struct.pack(">H", 2 + len(body)) + body
    out += b"\xff\xdd" + struct.pack(">HH", 4, 1)
    sos = bytes([components]) + b"".join(bytes([c + 1, 0]) for c in range(components)) + b"\x00\x3f\x00"
    out += b"\xff\xda" + struct.pack(">H", 2 + len(sos)) + sos
    dc, ac = huffman_codes(DC_BITS, DC_VALUES), huffman_codes(AC_BITS, AC_VALUES)
    mcus_x, mcus_y = (w + 8 * hmax - 1) // (8 * hmax), (h + 8 * vmax - 1) // (8 * vmax)
    for mcu in range(mcus_x * mcus_y):
        bitstring = ""
        for c in range(components):
            pred = 0  # each interval starts the prediction anew
            for b in range(sampling[c][0] * sampling[c][1]):
                value = shade(mcu, c, b)
                diff, pred = value - pred, value
                size = abs(diff).bit_length()
                code, length = dc[size]
                bitstring += format(code, "0%db" % length)
                if size:
                    extra = diff if diff > 0 else diff + (1 << size) - 1
                    bitstring += format(extra, "0%db" % size)
                code, length = ac[0]
                bitstring += format(code, "0%db" % length)
        bitstring += "1" * (-len(bitstring) % 8)
        for i in range(0, len(bitstring), 8):
            byte = int(bitstring[i:i + 8], 2)
            out += bytes([byte]) + (b"\x00" if byte == 0xFF else b"")
        if mcu < mcus_x * mcus_y - 1:
            out += bytes([0xFF, 0xD0 + mcu % 8])
    return out + b"\xff\xd9"


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus", "image")
    os.makedirs(outdir, exist_ok=True)
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.ppm")
        subprocess.run(["convert", "-size", "16x12", "gradient:red-blue", "-swirl", "90", "-depth", "8", src],
                       check=True)
        for name, args in PNG_KINDS.items():
            seeds[name + ".png"] = convert(src, args, os.path.join(tmp, name + ".png"))
        alpha = ["-alpha", "set", "-channel", "A", "-fx", "i<4?0:1", "+channel", "-colors", "16", "-depth", "8"]
        seeds["png_palette_trns.png"] = convert(src, alpha, "PNG8:" + os.path.join(tmp, "t.png"))
        seeds["png_rgb_trns.png"] = convert(src, ["-depth", "8", "-transparent", "rgb(0,0,255)",
                                                  "-define", "png:tRNS=true", "-define", "png:color-type=2"],
                                            os.path.join(tmp, "rt.png"))
        seeds["png_rgba_three_idat.png"] = png_split_idat(seeds["png_rgba.png"], 3)
        for name, args in JPEG_KINDS.items():
            seeds[name + ".jpg"] = convert(src, ["-quality", "85"] + args, os.path.join(tmp, name + ".jpg"))
    seeds["jpeg_restart_gray.jpg"] = restart_jpeg(1, [(1, 1)], lambda m, c, b: (m * 37) % 200 - 100)
    seeds["jpeg_restart_420.jpg"] = restart_jpeg(3, [(2, 2), (1, 1), (1, 1)],
                                                 lambda m, c, b: ((m + 1) * (c + 3) * (b + 5)) % 160 - 80)
    # Hostile: a Huffman table of 16 counts of 255, past the 256 values a
    # table holds (the decoder's size list runs 3.8 KB past its end).
    dht = b"\xff\xc4" + struct.pack(">H", 19) + b"\x00" + b"\xff" * 16
    seeds["bad_dht_counts.jpg"] = b"\xff\xd8" + dht + b"\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00" + \
        b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00" + b"\x00" * 3
    base, progressive = seeds["jpeg_420.jpg"], seeds["jpeg_progressive_420.jpg"]
    seeds["bad_no_huffman.jpg"] = jpeg_without(base, 0xC4)
    seeds["bad_no_quant.jpg"] = jpeg_without(base, 0xDB)
    seeds["bad_progressive_no_quant.jpg"] = jpeg_without(progressive, 0xDB)
    for name, data in seeds.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(HERE, "image.dict"), "w") as f:
        f.write("# PNG signature and chunk names, JPEG markers.\n")
        f.write('"\\x89PNG\\x0d\\x0a\\x1a\\x0a"\n')
        for kind in ("IHDR", "PLTE", "tRNS", "IDAT", "IEND", "CgBI", "gAMA", "tEXt"):
            f.write('"%s"\n' % kind)
        for m in (0xD8, 0xD9, 0xC0, 0xC1, 0xC2, 0xC4, 0xDB, 0xDA, 0xDD, 0xDC, 0xE0, 0xEE, 0xFE) + \
                tuple(range(0xD0, 0xD8)):
            f.write('"\\xff\\x%02x"\n' % m)
        f.write('"JFIF\\x00"\n"Adobe\\x00"\n')


if __name__ == "__main__":
    main()
