#!/usr/bin/env python3
"""Writes the sample demo's sources at N times its content, for make bench.

    bench-scale-sample.py [--all] SAMPLEDIR OUTDIR N

SAMPLEDIR is the build's sample folder (bitmaps/, models/, loading.xml,
demo.xml). Every Bitmap, Cubemap and Model of the demo's Resources (the
package's entries) is repeated N - 1 more times after the originals, so
every slot the sample's Scenes use stays as it is; each repeat's files are
copies under names of their own, each read and decoded. With --all the
Layers, ProceduralTextures (wired among the repeat's own nodes), VTTextures
and Materials are repeated too.
"""
import os
import shutil
import sys
import xml.etree.ElementTree as ET

ENTRIES = ("Bitmap", "Cubemap", "Model")
ALL = ENTRIES + ("Layer", "ProceduralTexture", "VTTexture", "Material")
FACES = ("xp", "xn", "yp", "yn", "zp", "zn")


def main():
    args = sys.argv[1:]
    repeated = ALL if args[0] == "--all" else ENTRIES
    if args[0] == "--all":
        args = args[1:]
    src, out, n = args[0], args[1], int(args[2])
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(src, out)
    tree = ET.parse(os.path.join(src, "demo.xml"))
    res = tree.getroot().find("Resources")
    originals = [e for e in res if e.tag in repeated]
    counts = {t: sum(1 for e in res if e.tag == t) for t in ALL}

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
