#!/usr/bin/env python3
"""Where a stub's bytes go: reads the link map the build writes beside each
stub and prints the stub's size against its budget, its sections, and the
objects that contribute most, with what each puts in which section."""
import collections
import os
import re
import sys

BUDGET = 120 * 1024
# Input sections shown by name; any other is counted in its output section.
KINDS = {".text", ".rdata", ".data", ".eh_frame", ".pdata", ".xdata", ".idata", ".rsrc"}


def contributions(map_path):
    """(object, section kind) -> bytes, from a GNU ld map."""
    text = open(map_path, encoding="utf-8", errors="replace").read()
    body = text.split("Linker script and memory map", 1)[1]
    sizes = collections.Counter()
    output = None
    pending = None
    for line in body.splitlines():
        top = re.match(r"^(\.\w+)\s", line)
        if top:
            output = top.group(1)
            continue
        whole = re.match(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if whole:
            name, size, obj = whole.groups()
            pending = None
        else:
            # A long input section name stands alone with its figures on
            # the next line.
            alone = re.match(r"^ (\S+)$", line)
            rest = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if alone:
                pending = alone.group(1)
                continue
            if not (rest and pending):
                pending = None
                continue
            name, (size, obj) = pending, rest.groups()
            pending = None
        size = int(size, 16)
        if size == 0 or output == ".bss" or name.startswith(".bss"):
            continue
        kind = re.match(r"\.[A-Za-z_]+", name)
        kind = kind.group(0) if kind else output
        if kind not in KINDS:
            kind = output
        sizes[(short_name(obj), kind)] += size
    return sizes


def short_name(obj):
    member = re.match(r"^(.*)\((.*)\)$", obj)
    if member:
        return "%s(%s)" % (os.path.basename(member.group(1)), member.group(2))
    return os.path.basename(obj)


def report(stub, top):
    map_path = os.path.splitext(stub)[0] + ".map"
    size = os.path.getsize(stub)
    verdict = "within" if size <= BUDGET else "OVER"
    print("%s: %d bytes, budget %d (%s, %+d)" % (os.path.basename(stub), size, BUDGET, verdict, size - BUDGET))
    if not os.path.exists(map_path):
        print("  (no link map beside it: build the stub first)")
        return
    sizes = contributions(map_path)
    sections = collections.Counter()
    objects = collections.Counter()
    for (obj, kind), n in sizes.items():
        sections[kind] += n
        objects[obj] += n
    print("  sections: " + ", ".join("%s %d" % item for item in sections.most_common()))
    print("  %-7s  %-48s %s" % ("bytes", "object", "by section"))
    for obj, n in objects.most_common(top):
        parts = ", ".join("%s %d" % (kind, m) for (o, kind), m in sorted(sizes.items()) if o == obj)
        print("  %7d  %-48s %s" % (n, obj, parts))
    print()


if __name__ == "__main__":
    top = int(os.environ.get("TOP", "20"))
    for stub in sys.argv[1:]:
        report(stub, top)
