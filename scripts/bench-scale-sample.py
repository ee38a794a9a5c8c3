#!/usr/bin/env python3
"""Writes the sample demo's sources at N times its content, for make bench.

    bench-scale-sample.py SAMPLEDIR OUTDIR N

SAMPLEDIR is the build's sample folder (bitmaps/, models/, loading.xml,
demo.xml). Every Layer, ProceduralTexture, Bitmap, Cubemap, Model, VTTexture
and Material of the demo's Resources is repeated N - 1 more times after the
originals, so every slot the sample's Scenes use stays as it is; each
repeat's files are copies under names of their own (each read and decoded),
and its texture graph is wired among the repeat's own nodes.
"""
import os
import shutil
import sys
import xml.etree.ElementTree as ET

REPEATED = ("Layer", "ProceduralTexture", "Bitmap", "Cubemap", "Model", "VTTexture", "Material")
FACES = ("xp", "xn", "yp", "yn", "zp", "zn")


def main():
    src, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(src, out)
    tree = ET.parse(os.path.join(src, "demo.xml"))
    res = tree.getroot().find("Resources")
    originals = [e for e in res if e.tag in REPEATED]
    counts = {t: sum(1 for e in originals if e.tag == t) for t in REPEATED}

    def copy_file(folder, name, k):
        new = "r%d_%s" % (k, name)
        if len(new) > 32:
            sys.exit("entry name too long: " + new)
        shutil.copy(os.path.join(src, folder, name), os.path.join(out, folder, new))
        return new

    for k in range(1, n):
        for e in originals:
            c = ET.fromstring(ET.tostring(e))
            if c.tag == "Bitmap":
                c.set("filename", copy_file("bitmaps", c.get("filename"), k))
            elif c.tag == "Cubemap":
                for f in FACES:
                    c.set(f, copy_file("bitmaps", c.get(f), k))
            elif c.tag == "Model":
                c.set("filename", copy_file("models", c.get("filename"), k))
            elif c.tag == "ProceduralTexture":
                step = counts["ProceduralTexture"] * k
                for link in c:
                    if link.tag in ("in", "input", "output") and int(link.text) != 0:
                        link.text = str(int(link.text) + step)
                if c.get("layer_id", "0") != "0":
                    c.set("layer_id", str(int(c.get("layer_id")) + counts["Layer"] * k))
            res.append(c)
    tree.write(os.path.join(out, "demo.xml"), encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
