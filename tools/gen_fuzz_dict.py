#!/usr/bin/env python3
"""Writes the libFuzzer dictionary of the definition files (fuzz/dict/definition.dict).

A definition file's loads turn on its section and key names: a fuzzer that
has to guess "[param_special_func]" byte by byte never reaches the rules it
names. The dictionary gives the targets that read definition files every
name they know: the sections and keys of the reference data folder's maps,
plug-in board and voice list, and the names the loaders ask for (some of
which the reference data does not use).

    python3 tools/gen_fuzz_dict.py           write the dictionary
    python3 tools/gen_fuzz_dict.py --check   fail if the committed one is not what it would write

Python 3 standard library only.
"""

import argparse
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "dict", "definition.dict")
DATA = os.path.join(ROOT, "data", "VOZIVUDI", "RX1_2")
DATA_FILES = ["MERX1_2.tpm", "RX1_2(Voice)/VERX1_2.tpm", "PlugIn/*.tpm", "PlugIn/*.vcl"]
LOADERS = os.path.join(ROOT, "console", "model")

# The loaders' calls that name a section, and those that name a key of the
# current section; the name is the call's first string literal.
SECTION_CALLS = ("GetSection", "readNameList")
KEY_CALLS = ("GetItem", "decimal", "firstNumber")
CALL = re.compile(r'\b(%s)\((?:job,\s*)?"([^"\\]+)"' % "|".join(SECTION_CALLS + KEY_CALLS))


def names_of_data():
    sections, keys = set(), set()
    for pattern in DATA_FILES:
        for path in sorted(glob.glob(os.path.join(DATA, pattern))):
            with open(path, encoding="latin-1") as f:
                for line in f:
                    line = line.rstrip("\r\n")
                    if line.startswith(";"):
                        continue
                    m = re.fullmatch(r"\[(.+)\]", line)
                    if m:
                        sections.add(m.group(1))
                    elif "=" in line:
                        key = line.split("=", 1)[0]
                        # Numbered rows are the fuzzer's to make.
                        if key and not key.isdigit():
                            keys.add(key)
    return sections, keys


def names_of_loaders():
    sections, keys = set(), set()
    for path in sorted(glob.glob(os.path.join(LOADERS, "*.cpp"))):
        with open(path, encoding="utf-8") as f:
            for call, name in CALL.findall(f.read()):
                (sections if call in SECTION_CALLS else keys).add(name)
    return sections, keys


def quoted(text):
    out = []
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= ord(c) < 0x7F:
            out.append(c)
        else:
            out.append("\\x%02X" % ord(c))
    return '"' + "".join(out) + '"'


def dictionary():
    data_sections, data_keys = names_of_data()
    loader_sections, loader_keys = names_of_loaders()
    sections = data_sections | loader_sections
    keys = data_keys | loader_keys
    # A section as its header and as the bare name a list row gives; a key
    # with its "=".
    entries = sorted({"[" + s + "]" for s in sections} | sections | {k + "=" for k in keys})
    # libFuzzer refuses a dictionary with an entry longer than 64 bytes.
    entries = [e for e in entries if len(e.encode("latin-1")) <= 64]
    lines = [
        "# Section and key names of the definition files, for the fuzz targets",
        "# that read them (-dict=). Written by tools/gen_fuzz_dict.py from the",
        "# reference data folder and the loaders: run it again, do not edit.",
    ]
    lines += [quoted(e) for e in entries]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed dictionary")
    args = parser.parse_args()
    text = dictionary()
    if args.check:
        try:
            with open(OUT, encoding="ascii") as f:
                current = f.read()
        except OSError as e:
            sys.exit("%s: %s" % (OUT, e))
        if current != text:
            sys.exit("%s is not what tools/gen_fuzz_dict.py writes: run it and commit the result" % OUT)
        return
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
