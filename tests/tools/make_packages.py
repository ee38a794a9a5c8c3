#!/usr/bin/env python3
"""Independent demo package writer and checker for the tests.

Written from the byte layout alone:
  0       3   'D' 'P' 0x01
  3+40k   32  name, zero padded (32 characters: no terminator)
  35+40k  4   start, u32 big-endian, first data byte
  39+40k  4   end, u32 big-endian, last data byte (start-1 when empty)
  3+40n   40  zero bytes
  then the data of every entry, back to back.
Compressed entries are a u32 little-endian inflated length, then zlib.
Kept apart from dpk_write: it catches a fault the product's writer and reader share.

  make_packages.py golden OUT    sources in OUT/src, OUT/list.txt, OUT/golden.dpk
  make_packages.py hostile OUT   OUT/*.dpk and OUT/manifest.txt, one lookup a line:
                                 package <TAB> name <TAB> absent | hex:<bytes>
  make_packages.py check PKG DIR checks a package packed from a demo folder
"""
import os
import struct
import sys
import zlib

MAGIC = b"DP\x01"


def entry(name, start, end):
    raw = name.encode("latin-1")[:32]
    return raw + b"\0" * (32 - len(raw)) + struct.pack(">II", start & 0xFFFFFFFF, end & 0xFFFFFFFF)


def package(files):
    """A well-formed package of (name, bytes) pairs, in order."""
    offset = 3 + 40 * (len(files) + 1)
    directory, data = b"", b""
    for name, content in files:
        directory += entry(name, offset, offset + len(content) - 1)
        data += content
        offset += len(content)
    return MAGIC + directory + b"\0" * 40 + data


def compressed(payload, length=None):
    if length is None:
        length = len(payload)
    return struct.pack("<I", length & 0xFFFFFFFF) + zlib.compress(payload)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def golden(out):
    src = os.path.join(out, "src")
    os.makedirs(src, exist_ok=True)
    files = [
        ("ten.bin", bytes(range(10))),
        ("empty.txt", b""),
        ("n" * 32, b"thirty-two"),
        ("demo.xmlz", compressed(b"<d title=\"T\"><s/></d>")),
        ("binary.raw", bytes((i * 37) & 0xFF for i in range(700))),
    ]
    for name, content in files:
        write(os.path.join(src, name), content)
    with open(os.path.join(out, "list.txt"), "w") as f:
        for name, _ in files:
            f.write(name + "\n")
    write(os.path.join(out, "golden.dpk"), package(files))


def hostile(out):
    os.makedirs(out, exist_ok=True)
    rows = []

    def case(file, data, lookups):
        write(os.path.join(out, file), data)
        for name, expect in lookups:
            rows.append((file, name, "absent" if expect is None else "hex:" + expect.hex()))

    hello = b"hello"
    one = 3 + 80  # data offset with one entry and the terminator
    two = 3 + 120

    case("golden_two.dpk", package([("a", b"0123456789"), ("b", bytes(20))]),
         [("a", b"0123456789"), ("b", bytes(20)), ("c", None)])
    case("no_terminator.dpk", MAGIC + entry("a", 43, 44) + b"xy",
         [("a", b"xy"), ("b", None)])  # the directory runs into the data
    case("no_terminator_data.dpk", MAGIC + entry("a", 0, 2),
         [("a", b"DP\x01"), ("missing", None)])
    case("cut_after_name.dpk", MAGIC + b"a" + b"\0" * 31, [("a", None)])
    case("cut_in_offsets.dpk", MAGIC + b"a" + b"\0" * 31 + b"\0\0\0\x2b\0", [("a", None)])
    case("cut_in_name.dpk", MAGIC + b"a\0", [("a", None)])
    case("end_below_start.dpk", MAGIC + entry("a", one, one - 2) + b"\0" * 40 + hello, [("a", None)])
    case("end_far_below.dpk", MAGIC + entry("a", one + 3, 0) + b"\0" * 40 + hello, [("a", None)])
    case("start_past_eof.dpk", MAGIC + entry("a", one + 100, one + 101) + b"\0" * 40 + hello, [("a", None)])
    case("end_past_eof.dpk", MAGIC + entry("a", one, one + 5) + b"\0" * 40 + hello, [("a", None)])
    case("huge_offsets.dpk", MAGIC + entry("a", 0x7FFFFFFF, 0xFFFFFFFE) + b"\0" * 40 + hello, [("a", None)])
    case("duplicates.dpk", MAGIC + entry("a", two, two + 1) + entry("a", two + 2, two + 4) + b"\0" * 40 + hello,
         [("a", b"he")])
    case("overlap.dpk", MAGIC + entry("a", two, two + 4) + entry("b", two + 1, two + 2) + b"\0" * 40 + hello,
         [("a", hello), ("b", b"el")])
    case("after_terminator.dpk", MAGIC + entry("a", two, two + 4) + b"\0" * 40 + entry("z", two, two + 4) + hello,
         [("a", hello), ("z", None)])
    n32, n40 = "N" * 32, "N" * 32 + "-and-more"
    case("names.dpk", package([(n32, b"32"), ("short", b"s")]),
         [(n32, b"32"), (n40, b"32"), ("N" * 31, None), ("short", b"s"), ("shor", None)])
    case("name40.dpk", MAGIC + n40.encode()[:32] + struct.pack(">II", one, one) + b"\0" * 40 + b"x",
         [(n40, b"x"), (n32, b"x")])
    case("empty_entry.dpk", package([("empty", b""), ("after", b"A")]),
         [("empty", b""), ("after", b"A")])
    case("empty_at_eof.dpk", MAGIC + entry("e", one, one - 1) + b"\0" * 40, [("e", b"")])

    # Entries a loader must refuse; the reader hands them over as they are.
    short = [("loading.xmlz", b"0\0"), ("demo.xmlz", b"\x05\0\0\0"), ("m.raw", b"\x05\0\0\0x")]
    case("short_entries.dpk", package(short), [(n, d) for n, d in short])
    lies = [
        ("loading.xmlz", compressed(b"<l/>", 0xFFFFFFFF)),
        ("demo.xmlz", compressed(b"<d><s/></d>", 5000)),
        ("short.xmlz", compressed(b"<d><s/></d>", 3)),
        ("zero.xmlz", compressed(b"<d/>", 0)),
        ("garbage.xmlz", struct.pack("<I", 100) + b"not zlib at all"),
    ]
    case("lying_lengths.dpk", package(lies), [(n, d) for n, d in lies])

    with open(os.path.join(out, "manifest.txt"), "w", encoding="latin-1") as f:
        for file, name, expect in rows:
            f.write("%s\t%s\t%s\n" % (file, name, expect))


def read_package(path):
    """Independent reader: every directory entry, checked for a sound layout."""
    data = open(path, "rb").read()
    errors = []
    if data[:3] != MAGIC:
        errors.append("bad magic")
    entries, pos = [], 3
    while True:
        if pos + 40 > len(data):
            errors.append("directory runs past the end")
            break
        name_raw, start, end = data[pos:pos + 32], *struct.unpack(">II", data[pos + 32:pos + 40])
        pos += 40
        if name_raw == b"\0" * 32:
            if data[pos - 8:pos] != b"\0" * 8:
                errors.append("terminator offsets not zero")
            break
        entries.append((name_raw.rstrip(b"\0").decode("latin-1"), start, end))
    offset = pos
    result = {}
    for name, start, end in entries:
        size = (end - start + 1) & 0xFFFFFFFF
        if start != offset:
            errors.append("%s: starts at %d, expected %d" % (name, start, offset))
        result[name] = data[start:start + size]
        offset = start + size
    if offset != len(data):
        errors.append("data ends at %d, file at %d" % (offset, len(data)))
    return [e[0] for e in entries], result, errors


def inflate_entry(blob):
    if len(blob) < 6:
        raise ValueError("compressed entry of %d bytes" % len(blob))
    (length,) = struct.unpack("<I", blob[:4])
    out = zlib.decompress(blob[4:])
    if len(out) != length:
        raise ValueError("length says %d, stream gives %d" % (length, len(out)))
    return out


def check(pkg, folder):
    names, entries, errors = read_package(pkg)
    expect = {}
    for xml in ("loading", "demo"):
        with open(os.path.join(folder, xml + ".xml"), "rb") as f:
            expect[xml + ".xmlz"] = ("z", f.read())
    for sub, kind in (("models", "z"), ("bitmaps", "raw")):
        d = os.path.join(folder, sub)
        if os.path.isdir(d):
            for n in sorted(os.listdir(d)):
                with open(os.path.join(d, n), "rb") as f:
                    expect.setdefault(n, (kind, f.read()))
    if len(names) != len(set(names)):
        errors.append("duplicate names")
    if set(names) != set(expect):
        errors.append("entries %s, expected %s" % (sorted(names), sorted(expect)))
    for name in names:
        if name not in expect:
            continue
        kind, content = expect[name]
        try:
            got = inflate_entry(entries[name]) if kind == "z" else entries[name]
        except (ValueError, zlib.error) as e:
            errors.append("%s: %s" % (name, e))
            continue
        if got != content:
            errors.append("%s: content differs" % name)
    for e in errors:
        print(e)
    return 1 if errors else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "golden":
        golden(argv[2])
    elif len(argv) == 3 and argv[1] == "hostile":
        hostile(argv[2])
    elif len(argv) == 4 and argv[1] == "check":
        return check(argv[2], argv[3])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
