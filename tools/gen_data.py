#!/usr/bin/env python3
"""Writes the reference instrument description (data/VOZIVUDI/RX1_2).

Every table of the folder comes from this script: run it from anywhere,
commit what it writes.  Python 3 standard library only.

    python3 tools/gen_data.py [--out DATA_DIR]

The instrument it describes is summed up in data/README.md.  The numbers
below (addresses, sizes, offsets) are the ones the loaders, the library
converters and the named-address table of the service expect; the tests in
tests/data check the written files against them.
"""

import argparse
import os
import struct
import sys

# ---------------------------------------------------------------------------
# Writer for the definition-file syntax
# ---------------------------------------------------------------------------


class Ini:
    """Collects sections and items and writes them with CRLF line ends."""

    def __init__(self, title):
        self.lines = [";" + title]
        self.sections = set()

    def comment(self, text):
        self.lines.append(";" + text)

    def section(self, name):
        if name in self.sections:
            raise ValueError("duplicate section " + name)
        if len(name) > 63 or "[" in name or "]" in name or ";" in name:
            raise ValueError("bad section name " + name)
        self.sections.add(name)
        self.lines.append("")
        self.lines.append("[" + name + "]")

    def item(self, key, value):
        value = str(value)
        for bad in ("\t", ";", "\r", "\n", "[", "]"):
            if bad in value or bad in str(key):
                raise ValueError("bad character in %r=%r" % (key, value))
        if "=" in str(key):
            raise ValueError("'=' in key %r" % key)
        tokens = value.split(",")
        if any(t == "" for t in tokens):
            raise ValueError("empty token in %r=%r" % (key, value))
        line = "%s=%s" % (key, value)
        if len(line) + 2 > 511:
            raise ValueError("line too long: " + line[:60])
        self.lines.append(line)

    def rows(self, rows):
        self.item("size", len(rows))
        for i, r in enumerate(rows):
            self.item(str(i), r)

    def name_list(self, name, names):
        self.section(name)
        for n in names:
            if len(n) > 63:
                raise ValueError("name too long " + n)
        self.rows(names)

    def text(self):
        return ("\r\n".join(self.lines) + "\r\n").encode("latin-1")


def hx(bs):
    return "".join("%02X" % b for b in bs)


def adr(a, b, c):
    return hx([a, b, c])


def split14(v):
    """A number of up to 14 bits as two 7-bit bytes (assign style 4)."""
    return [(v >> 7) & 0x7F, v & 0x7F]


def data16(v):
    """Data form of a style-4 value: 16-bit big-endian."""
    return [(v >> 8) & 0x3F, v & 0xFF]


# ---------------------------------------------------------------------------
# Display tables of the multi map (style 100 + index)
# ---------------------------------------------------------------------------

NOTE = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]

CATEGORIES = [
    ("--", "-------"), ("Ap", "A.Piano"), ("Kb", "Keyboard"), ("Or", "Organ"),
    ("Gt", "Guitar/Plucked"), ("Ba", "Bass"), ("St", "Strings"),
    ("Br", "Brass"), ("Rp", "Reed/Pipe"), ("Ld", "Syn.Lead"),
    ("Pd", "Syn.Pad/Choir"), ("Sc", "Syn.Comp"), ("Cp", "Chromatic Perc"),
    ("Dr", "Drum/Perc"), ("Se", "Sound Effect"), ("Me", "Musical FX"),
    ("Co", "Combination"),
]

ARP_GENRES = ["Pop", "Rock", "Funk", "Jazz", "Latin", "Dance", "Trance",
              "HipHop", "Ballad", "Country", "Blues", "Reggae", "Techno",
              "House", "Ambient", "World", "Orch"]
ARP_LAST_PRESET = 1786
ARP_USER_FIRST = 8192
ARP_USER_COUNT = 256
ARP_NO_TYPE = 16383


def arp_type_name(i):
    codes = [c for c, _ in CATEGORIES[1:]]
    code = codes[i % len(codes)]
    genre = ARP_GENRES[(i // len(codes)) % len(ARP_GENRES)]
    idx = i // (len(codes) * len(ARP_GENRES)) + 1
    return "%s %s %d" % (code, genre, idx)


# Effect types.  Reverb, chorus and both insertion effects, in multis and in
# voices, share one numbering: type MSB (the kind of effect) and type LSB
# (its variation), written here as MSB x 256 + LSB in hexadecimal, so 0x140
# is the byte pair 01 40.  These are exactly the numbers the voice library
# converters write: any of them may arrive in any of the four effect slots,
# so every slot lists all of them.  As a 14-bit value (assign style 4) a type
# is MSB x 128 + LSB.
EFFECT_TYPE_NUMBERS = [
    0x000,
    0x100, 0x101, 0x102, 0x108, 0x109, 0x110, 0x111, 0x112, 0x113, 0x118,
    0x119, 0x120, 0x121, 0x130, 0x131, 0x138, 0x140, 0x141, 0x142, 0x143,
    0x200, 0x210, 0x218, 0x220, 0x230, 0x240, 0x248, 0x250, 0x258, 0x260,
    0x300, 0x301, 0x310, 0x320,
    0x400, 0x401, 0x402,
    0x500, 0x501, 0x502, 0x508, 0x509, 0x510, 0x511, 0x512, 0x518, 0x520,
    0x530,
    0x600, 0x601, 0x608, 0x610, 0x620, 0x621, 0x622, 0x650, 0x660,
    0x700, 0x708, 0x720, 0x721, 0x722, 0x750, 0x760,
    0x800, 0x810, 0x811, 0x850, 0x851, 0x852, 0x853, 0x860, 0x861, 0x862,
    0x863, 0x870, 0x871, 0x872,
    0x900, 0x901, 0x910, 0x920, 0x930, 0x931, 0x940, 0x941,
    0xA00, 0xA08, 0xA20, 0xA40, 0xA41, 0xA50, 0xA51,
    0xB00, 0xB01,
    0xC00, 0xC01, 0xC02, 0xC10, 0xC11, 0xC12, 0xC18, 0xC20, 0xC30, 0xC40,
    0xC41,
    0xD00, 0xD10, 0xD20, 0xD30, 0xD50,
    0xE00, 0xE10, 0xE20, 0xE30, 0xE40, 0xE50,
    0xF00, 0xF01, 0xF10, 0xF18, 0xF20, 0xF30, 0xF40, 0xF50, 0xF70, 0xF71,
    0xF78,
]

# Names and parameter sets by the type's first two hex digits (the MSB and
# the high half of the LSB, type >> 4); a family of more than one type
# numbers its members in type order.
EFFECT_FAMILIES = {
    0x00: ("No Effect", "Off"),
    0x10: ("Hall", "RevHall"), 0x11: ("Room", "RevHall"),
    0x12: ("Stage", "RevHall"), 0x13: ("Plate", "RevHall"),
    0x14: ("Ambience", "RevEarly"),
    0x20: ("Delay LCR", "ChoDelay"), 0x21: ("Delay LR", "ChoDelay"),
    0x22: ("Echo", "ChoDelay"), 0x23: ("Cross Delay", "ChoDelay"),
    0x24: ("Tempo Delay", "ChoDelay"), 0x25: ("Tempo Echo", "ChoDelay"),
    0x26: ("Tempo Cross", "ChoDelay"),
    0x30: ("Early Reflection", "RevEarly"), 0x31: ("Gate Reverb", "RevEarly"),
    0x32: ("Reverse Gate", "RevEarly"),
    0x40: ("Slap Back", "ChoDelay"),
    0x50: ("Chorus", "ChoChorus"), 0x51: ("Celeste", "ChoChorus"),
    0x52: ("Symphonic", "ChoChorus"), 0x53: ("Ensemble", "ChoChorus"),
    0x60: ("Flanger", "ChoFlanger"), 0x61: ("Tempo Flanger", "ChoFlanger"),
    0x62: ("Phaser", "InsMod"), 0x65: ("Tempo Phaser", "InsMod"),
    0x66: ("Dynamic Flanger", "ChoFlanger"),
    0x70: ("Tremolo", "InsMod"), 0x72: ("Auto Pan", "InsMod"),
    0x75: ("Tempo Pan", "InsMod"), 0x76: ("Vibrato", "InsMod"),
    0x80: ("Distortion", "InsDist"), 0x81: ("Overdrive", "InsDist"),
    0x85: ("Amp Simulator", "InsDist"), 0x86: ("Comp Distortion", "InsDist"),
    0x87: ("Drive Delay", "InsDist"),
    0x90: ("Auto Wah", "InsWah"), 0x91: ("Touch Wah", "InsWah"),
    0x92: ("Pedal Wah", "InsWah"), 0x93: ("Wah Drive", "InsWah"),
    0x94: ("Dynamic Filter", "InsWah"),
    0xA0: ("Rotary Speaker", "InsMod"), 0xA2: ("Two-Rotor Speaker", "InsMod"),
    0xA4: ("Ring Modulator", "InsMod"), 0xA5: ("Dynamic Ring Mod", "InsMod"),
    0xB0: ("Pitch Shift", "InsMod"),
    0xC0: ("Compressor", "InsComp"), 0xC1: ("Limiter", "InsComp"),
    0xC2: ("Noise Gate", "InsComp"), 0xC3: ("Expander", "InsComp"),
    0xC4: ("Sustainer", "InsComp"),
    0xD0: ("3-Band EQ", "InsEQ"), 0xD1: ("2-Band EQ", "InsEQ"),
    0xD2: ("Parametric EQ", "InsEQ"), 0xD3: ("Enhancer", "InsEQ"),
    0xD5: ("Bass Enhancer", "InsEQ"),
    0xE0: ("Lo-Fi", "InsDist"), 0xE1: ("Noise", "InsDist"),
    0xE2: ("Bit Crusher", "InsDist"), 0xE3: ("Radio", "InsDist"),
    0xE4: ("Slicer", "InsMod"), 0xE5: ("Talk Filter", "InsWah"),
    0xF0: ("Isolator", "InsEQ"), 0xF1: ("Stereo Widener", "InsMod"),
    0xF2: ("Auto Filter", "InsWah"), 0xF3: ("Sweep Filter", "InsWah"),
    0xF4: ("Ducker", "InsComp"), 0xF5: ("Tempo Gate", "InsComp"),
    0xF7: ("Multi Effect", "InsMod"),
}


def type14(t):
    """The 14-bit value of a type written as MSB x 256 + LSB."""
    assert 0 <= t >> 8 <= 0x7F and 0 <= t & 0xFF <= 0x7F, hex(t)
    return (t >> 8) << 7 | (t & 0xFF)


def build_effect_types():
    """(14-bit value, name, parameter set) of every effect type."""
    numbers = sorted(EFFECT_TYPE_NUMBERS)
    assert len(set(numbers)) == len(numbers) == 129
    members = {}
    for t in numbers:
        members.setdefault(t >> 4, []).append(t)
    assert set(members) == set(EFFECT_FAMILIES), \
        set(members) ^ set(EFFECT_FAMILIES)
    out = []
    for t in numbers:
        base, pset = EFFECT_FAMILIES[t >> 4]
        group = members[t >> 4]
        name = base if len(group) == 1 else \
            "%s %d" % (base, group.index(t) + 1)
        out.append((type14(t), name, pset))
    assert len({n for _, n, _ in out}) == len(out)
    return out


EFFECT_TYPES = build_effect_types()


def effect_type_table(off_name):
    return [("%04X" % v, off_name if v == 0 else n)
            for v, n, _ in EFFECT_TYPES]


MEF_TYPES = [(0, "Thru", "Off"), (128, "Multi Band Comp", "InsComp"),
             (256, "Compressor", "InsComp"), (384, "Limiter", "InsComp"),
             (512, "Lo-Fi", "InsDist"), (640, "Dynamic Filter", "InsWah")]

EFF_FREQ = ["20Hz", "22Hz", "25Hz", "28Hz", "32Hz", "36Hz", "40Hz", "45Hz",
            "50Hz", "56Hz", "63Hz", "70Hz", "80Hz", "90Hz", "100Hz", "110Hz",
            "125Hz", "140Hz", "160Hz", "180Hz", "200Hz", "225Hz", "250Hz",
            "280Hz", "315Hz", "355Hz", "400Hz", "450Hz", "500Hz", "560Hz",
            "630Hz", "700Hz", "800Hz", "900Hz", "1.0kHz", "1.1kHz", "1.2kHz",
            "1.4kHz", "1.6kHz", "1.8kHz", "2.0kHz", "2.2kHz", "2.5kHz",
            "2.8kHz", "3.2kHz", "3.6kHz", "4.0kHz", "4.5kHz", "5.0kHz",
            "5.6kHz", "6.3kHz", "7.0kHz", "8.0kHz", "9.0kHz", "10kHz",
            "11kHz", "12kHz", "14kHz", "16kHz", "18kHz", "Thru"]


def build_tables():
    t = []  # (name, szPrm, [(key, text)])

    def add(name, szprm, entries):
        t.append((name, szprm, entries))

    add("PlugInBoardName", 3, [("000000", "----------")])
    add("PlugInVoiceFileName", 3, [("000000", "----------")])
    add("OnOff", 1, [("00", "Off"), ("01", "On")])
    add("Number", 1, [("%02X" % v, str(v)) for v in range(128)])

    def pan(v):
        if v == 0:
            return "Random"
        if v == 64:
            return "C"
        return ("L%d" % (64 - v)) if v < 64 else ("R%d" % (v - 64))
    add("Pan", 1, [("%02X" % v, pan(v)) for v in range(128)])
    add("NoteName", 1, [("%02X" % v, "%s%d" % (NOTE[v % 12], v // 12 - 2))
                        for v in range(128)])
    add("MidiCh", 1, [("%02X" % v, str(v + 1)) for v in range(16)] +
        [("10", "Off")])
    add("VoiceCategory", 1, [("%02X" % i, c) for i, (c, _) in
                             enumerate(CATEGORIES)])
    arp = [("%04X" % v, arp_type_name(v)) for v in range(ARP_LAST_PRESET + 1)]
    arp += [("%04X" % (ARP_USER_FIRST + u), "User %03d" % (u + 1))
            for u in range(ARP_USER_COUNT)]
    arp.append(("%04X" % ARP_NO_TYPE, "No Type"))
    add("ArpType", 2, arp)
    add("RevType", 2, effect_type_table("No Effect"))
    add("ChoType", 2, effect_type_table("No Effect"))
    add("InsType", 2, effect_type_table("Thru"))
    add("MefType", 2, [("%04X" % v, n) for v, n, _ in MEF_TYPES])
    add("EffFreq", 1, [("%02X" % i, f) for i, f in enumerate(EFF_FREQ)])
    add("EQFreq", 1, [("%02X" % i, f) for i, f in enumerate(EFF_FREQ)
                      if i >= 4])
    add("EQShape", 1, [("00", "Shelving"), ("01", "Peaking")])
    add("ArpHold", 1, [("00", "Sync-Off"), ("01", "Off"), ("02", "On")])
    add("ArpUnit", 1, [("00", "50%"), ("01", "66%"), ("02", "75%"),
                       ("03", "100%"), ("04", "133%"), ("05", "150%"),
                       ("06", "200%")])
    add("ArpKeyMode", 1, [("00", "Sort"), ("01", "Thru"), ("02", "Direct"),
                          ("03", "Sort+Direct"), ("04", "Thru+Direct")])
    add("ArpVeloMode", 1, [("00", "Original"), ("01", "Thru")])
    add("ArpTiming", 1, [("00", "Real-time"), ("01", "Measure")])
    add("ArpQuant", 1, [("00", "1/32"), ("01", "1/16 Tri"), ("02", "1/16"),
                        ("03", "1/8 Tri"), ("04", "1/8"), ("05", "1/4 Tri"),
                        ("06", "1/4")])
    add("Rate200", 2, [("%04X" % v, "%d%%" % v) for v in range(201)])
    add("KnobFunc", 1, [("00", "Tone 1"), ("01", "Tone 2"), ("02", "ARP FX"),
                        ("03", "Reverb"), ("04", "Chorus"), ("05", "Pan/Send"),
                        ("06", "Zone"), ("07", "EG")])
    add("CtrlNo", 1, [("00", "Off")] + [("%02X" % v, str(v))
                                          for v in range(1, 96)] +
        [("60", "AT"), ("61", "PB")])
    add("PartMode", 1, [("00", "Mono"), ("01", "Poly")])
    add("PortaMode", 1, [("00", "Fingered"), ("01", "Fulltime")])
    add("Ratio", 1, [("%02X" % i, r) for i, r in enumerate(
        ["1.0", "1.5", "2.0", "3.0", "5.0", "7.0", "10.0", "20.0"])])
    add("WaveForm", 1, [("00", "Sine"), ("01", "Triangle"), ("02", "Saw Up"),
                        ("03", "Saw Down"), ("04", "Square")])
    return t


TABLES = build_tables()
TABLE_INDEX = {name: i for i, (name, _, _) in enumerate(TABLES)}


def S(name):
    """Display style number of a multi-map text table."""
    return 100 + TABLE_INDEX[name]


HIDDEN = -1     # display style 0xFFFF: no page shows the parameter
NOTEXT = 0      # shown, but no display text

# Assign styles.
A_COPY = 0
A_14BIT = 4     # two 7-bit bytes, a number up to 16383
A_21BIT = 7     # three 7-bit bytes (the insert part mask keeps bits 0 to 15)
A_BOARD = 100   # table style 0: the plug-in board type table

# ---------------------------------------------------------------------------
# Message templates (shared by both maps)
# ---------------------------------------------------------------------------

MIDI_TEMPLATES = [
    # name, midi_type, bytes, device pos, count pos, adrs pos, checksum
    ("ParamChange", 0, "F07D105F", 2, -1, 4, -1),
    ("ParamRequest", 0, "F07D305F", 2, -1, 4, -1),
    ("BulkRequest", 0, "F07D205F", 2, -1, 4, -1),
    ("BulkDump", 0, "F07D005F", 2, 4, 6, 4),
]


# The multi map's second MIDI type: a block whose "midiformat" names it sends
# its parameter changes as program changes on the map's channel (template
# byte C0, the address's one byte or the value as the program number).
PROGRAM_CHANGE_TYPE = 1


def write_midi(ini, program_change=False):
    ini.section("midi_format")
    ini.rows(["0,1,2,3"] + (["4,1,2,3"] if program_change else []))
    ini.name_list("midi_format_list", [m[0] for m in MIDI_TEMPLATES] +
                  (["ProgramChange"] if program_change else []))
    if program_change:
        ini.section("ProgramChange")
        ini.item("midi_type", 3)
        ini.item("midi_format", "1,C0")
        ini.item("device_num_pos", 0)
        ini.item("byte_count_pos", -1)
        ini.item("adrs_pos", 1)
        ini.item("checksum", "-1,0")
        ini.item("header", 0)
        ini.item("adrsLen", 1)
        ini.item("modify_flag", 0)
    for name, mt, tpl, dev, cnt, ap, cs in MIDI_TEMPLATES:
        ini.section(name)
        ini.item("midi_type", mt)
        ini.item("midi_format", "%d,%s" % (len(tpl) // 2, tpl))
        ini.item("device_num_pos", dev)
        ini.item("byte_count_pos", cnt)
        ini.item("adrs_pos", ap)
        ini.item("checksum", "%d,0" % cs)
        ini.item("header", 1 if cnt >= 0 else 0)
        ini.item("adrsLen", 3)
        ini.item("modify_flag", 0)


# ---------------------------------------------------------------------------
# Blocks
# ---------------------------------------------------------------------------


class P:
    """One parameter group."""

    def __init__(self, low, name, length=1, mn=0, mx=127, init=0,
                 asg=A_COPY, disp=None, link=-1, rng=0):
        self.low = low
        self.name = name
        self.length = length
        as_list = (lambda v: list(v) if isinstance(v, (list, tuple))
                   else None)
        if length == 1:
            self.mn, self.mx, self.init = [mn], [mx], [init]
        elif as_list(mn) is not None:
            self.mn, self.mx, self.init = list(mn), list(mx), list(init)
        elif asg == A_14BIT:
            self.mn, self.mx, self.init = split14(mn), split14(mx), split14(init)
        else:
            raise ValueError("multi-byte value needs byte lists: " + name)
        assert len(self.mn) == len(self.mx) == len(self.init) == length
        self.asg = asg
        self.disp = S("Number") if disp is None else disp
        self.link = link
        self.rng = rng


class Block:
    def __init__(self, section, name, hi, mid, ranges, params, repeat_mid=1,
                 first_mid=None):
        self.section = section
        self.name = name
        self.send_type = 0            # "midiformat": the type changes go out as
        self.hi = hi
        self.mid = mid if first_mid is None else first_mid
        self.ranges = ranges          # [(start, end, low, high)] as bytes
        self.params = params
        self.repeats = repeat_mid
        self.size = sum(p.length for p in params)
        self.memsize = self.size * self.repeats
        # data offsets are the order of the groups: the blocks are dense
        off = 0
        for p in params:
            p.off = off
            off += p.length

    def param_address(self, p):
        start = self.ranges[p.rng][0]
        return [start[0], start[1], p.low]


def write_block(ini, b):
    ini.section(b.section)
    ini.item("MemSize", b.memsize)
    ini.item("midi", 0)
    ini.item("midiformat", b.send_type)
    ini.item("adrsInfoSize", len(b.ranges))
    for i, (s, e, lo, hi) in enumerate(b.ranges):
        ini.item("info%d" % i, "%s,%s,%s,%s,%d" % (hx(s), hx(e), hx(lo),
                                                  hx(hi), b.size))
    ini.item("Name", b.name)
    ini.item("BlkPrmSize", len(b.params))
    ini.item("size", b.size)
    row = 0
    for p in b.params:
        a = hx(b.param_address(p))
        for k in range(p.length):
            ini.item(str(row), "%s,%d,%d,%d,%02X,%02X,%02X,%d,%d,%d,%s" % (
                a, p.rng, p.off, p.length, p.mn[k], p.mx[k], p.init[k],
                p.asg, p.disp, p.link, p.name))
            row += 1
    assert row == b.size


def check_block(b):
    seen = set()
    for p in b.params:
        a = tuple(b.param_address(p))
        assert a not in seen, (b.name, p.name)
        seen.add(a)
    assert b.size <= 127, (b.name, b.size)   # one dump carries one repeat


# ---------------------------------------------------------------------------
# Multi map
# ---------------------------------------------------------------------------

def system_block():
    ps = [P(0x00, "Master Volume", init=127),
          P(0x01, "Master Note Shift", mn=0x28, mx=0x58, init=0x40, disp=8),
          P(0x02, "Master Tune", mn=0, mx=127, init=64, disp=8),
          P(0x03, "PlugIn Board", 3, [0, 0, 0], [127, 127, 127], [0, 0, 0],
            disp=S("PlugInBoardName"))]
    return Block("SystemBlock", "System", 0x00, 0x00,
                 [([0, 0, 0], [0, 0, 0x7F], [0, 0, 0], [0, 0, 0])], ps)


def common_block():
    ps = []
    for i in range(10):
        # a name shorter than ten characters ends with a 0 byte
        ps.append(P(i, "Multi Name %d" % (i + 1), mn=0x00, mx=0x7E,
                    init=ord("Init Multi"[i]), disp=NOTEXT))
    ps.append(P(0x0A, "Multi Category", mx=16, disp=S("VoiceCategory")))
    ps.append(P(0x0B, "Tempo", 2, 20, 300, 120, asg=A_14BIT, disp=NOTEXT))
    ps.append(P(0x0D, "Arp Out Sw", mx=1, disp=S("OnOff")))
    ps.append(P(0x0E, "Sync Mode", mx=2, disp=S("Number")))
    ps.append(P(0x0F, "Multi Reserved 15", disp=HIDDEN))
    ps.append(P(0x10, "Multi Reserved 16", disp=HIDDEN))
    ps.append(P(17, "ARP MIDI Out Sw", mx=1, disp=S("OnOff")))
    ps.append(P(18, "ARP MIDI Out Ch", mx=15, disp=S("MidiCh")))
    ps.append(P(19, "ARP Part", mx=15, disp=3))
    ps.append(P(20, "ARP Type", 2, 0, ARP_NO_TYPE, 0, asg=A_14BIT,
                disp=S("ArpType")))
    ps.append(P(22, "ARP Sw", mx=1, disp=S("OnOff")))
    ps.append(P(23, "ARP Hold", mx=2, init=1, disp=S("ArpHold")))
    ps.append(P(24, "ARP Unit Multiply", mx=6, init=3, disp=S("ArpUnit")))
    ps.append(P(25, "ARP Note Limit Lo", disp=S("NoteName")))
    ps.append(P(26, "ARP Note Limit Hi", init=127, disp=S("NoteName")))
    ps.append(P(27, "ARP Velo Limit Lo", mn=1, init=1))
    ps.append(P(28, "ARP Velo Limit Hi", mn=1, init=127))
    ps.append(P(29, "ARP Key Mode", mx=4, disp=S("ArpKeyMode")))
    ps.append(P(30, "ARP Velocity Mode", mx=1, disp=S("ArpVeloMode")))
    ps.append(P(31, "ARP Change Timing", mx=1, disp=S("ArpTiming")))
    ps.append(P(32, "ARP Quantize Value", mx=6, init=2, disp=S("ArpQuant")))
    ps.append(P(33, "ARP Quantize Strength", mx=100, init=100))
    ps.append(P(34, "ARP Velocity Rate", 2, 0, 200, 100, asg=A_14BIT,
                disp=S("Rate200")))
    ps.append(P(36, "ARP Gate Time Rate", 2, 0, 200, 100, asg=A_14BIT,
                disp=S("Rate200")))
    ps.append(P(38, "ARP Swing", mx=0x7F, init=64, disp=8))
    ps.append(P(39, "ARP Octave Range", mn=0x3D, mx=0x43, init=0x40, disp=8))
    ps.append(P(40, "ARP Loop", mx=1, init=1, disp=S("OnOff")))
    ps.append(P(41, "ARP Trigger Mode", mx=1, disp=S("Number")))
    for n, low in enumerate((42, 44, 46, 48, 50)):
        ps.append(P(low, "ARP Select %d Type" % (n + 1), 2, 0, ARP_NO_TYPE,
                    n, asg=A_14BIT, disp=S("ArpType")))
    ps.append(P(52, "Knob Function", mx=7, disp=S("KnobFunc")))
    for n in range(5):
        ps.append(P(53 + n, "ARP Select %d Sw" % (n + 1), mx=1, init=1,
                    disp=S("OnOff")))
    for n in range(4):
        ps.append(P(58 + n, "Knob Reserved %d" % (n + 1), disp=HIDDEN))
    ps.append(P(62, "Knob A", init=64, disp=8))
    ps.append(P(63, "Knob B", init=64, disp=8))
    ps.append(P(64, "Common EQ Sw", mx=1, init=1, disp=S("OnOff")))
    for low, nm in ((65, "Low"), (66, "Low Mid"), (67, "High Mid"),
                    (68, "High")):
        ps.append(P(low, "EQ %s Gain" % nm, mn=0x34, mx=0x4C, init=0x40,
                    disp=8))
    ps.append(P(69, "Assign 1", init=64, disp=8))
    ps.append(P(70, "Assign 2", init=64, disp=8))
    extra = ["Cutoff Offset", "Resonance Offset", "AEG Attack Offset",
             "AEG Decay Offset", "AEG Sustain Offset", "AEG Release Offset",
             "FEG Attack Offset", "FEG Decay Offset", "FEG Sustain Offset",
             "FEG Release Offset", "FEG Depth Offset", "Portamento Offset",
             "LFO Speed Offset", "LFO Depth Offset", "Pan Offset",
             "Reverb Send Offset", "Chorus Send Offset"]
    for n, nm in enumerate(extra):
        ps.append(P(71 + n, nm, init=64, disp=8))
    for low, nm, init in ((88, "Assign 1 Ctrl No", 16),
                          (89, "Assign 2 Ctrl No", 17),
                          (90, "BC Ctrl No", 2), (91, "FC 2 Ctrl No", 11),
                          (92, "FC 1 Ctrl No", 4), (93, "FS Ctrl No", 96),
                          (94, "RB Ctrl No", 20), (95, "AT Ctrl No", 96)):
        ps.append(P(low, nm, mx=0x61, init=init, disp=S("CtrlNo")))
    # sixteen part bits, 0 to 0xFFFF in three 7-bit bytes
    ps.append(P(96, "Insertion Part Sw", 3, [0, 0, 0], [0x03, 0x7F, 0x7F],
                [0, 0, 0], asg=A_21BIT, disp=NOTEXT))
    for low in range(99, 127):
        ps.append(P(low, "Multi Reserved %d" % low, disp=HIDDEN))
    return Block("CommonBlock", "Common", 0x36, 0x00,
                 [([0x36, 0, 0], [0x36, 0, 0x7F], [0, 0, 0], [0, 0, 0])], ps)


# Effect parameter sets.  A set is what the 16 knob pairs of an effect become
# for a type: (name, min, max, init, display).  A name of one blank hides the
# pair on the common-detail page.
def _hidden():
    return (" ", 0, 127, 0, S("Number"))


EFFECT_SETS = {
    "Off": [],
    "RevHall": [("Reverb Time", 3, 300, 30, 6), ("Diffusion", 0, 10, 10, None),
                ("Initial Delay", 0, 63, 8, None),
                ("HPF Cutoff", 0, 52, 0, "EffFreq"),
                ("LPF Cutoff", 34, 60, 60, "EffFreq"),
                ("Rev Delay", 0, 63, 4, None), ("Density", 0, 4, 3, None),
                ("ER/Rev Balance", 1, 127, 64, 8),
                ("High Damp", 1, 10, 5, None),
                ("Feedback Level", 1, 127, 64, 8)],
    "RevEarly": [("Room Size", 1, 127, 30, None), ("Liveness", 0, 10, 5, None),
                 ("Initial Delay", 0, 63, 10, None),
                 ("HPF Cutoff", 0, 52, 0, "EffFreq"),
                 ("LPF Cutoff", 34, 60, 60, "EffFreq"),
                 ("Density", 0, 4, 2, None)],
    "ChoChorus": [("LFO Frequency", 0, 127, 10, None),
                  ("LFO Depth", 0, 127, 50, None),
                  ("Feedback Level", 1, 127, 64, 8),
                  ("Delay Offset", 0, 127, 0, None),
                  ("EQ Low Frequency", 4, 40, 8, "EffFreq"),
                  ("EQ Low Gain", 52, 76, 64, 8),
                  ("EQ High Frequency", 28, 58, 50, "EffFreq"),
                  ("EQ High Gain", 52, 76, 64, 8),
                  ("Dry/Wet", 1, 127, 64, 8),
                  ("LFO Wave", 0, 4, 0, "WaveForm")],
    "ChoFlanger": [("LFO Frequency", 0, 127, 6, None),
                   ("LFO Depth", 0, 127, 70, None),
                   ("Feedback Level", 1, 127, 90, 8),
                   ("Delay Offset", 0, 63, 10, None),
                   ("LFO Phase Diff", 4, 124, 64, 8),
                   ("Dry/Wet", 1, 127, 64, 8)],
    "ChoDelay": [("Delay Time L", 1, 3600, 2500, 6),
                 ("Delay Time R", 1, 3600, 3750, 6),
                 ("Feedback Level", 1, 127, 80, 8),
                 ("High Damp", 1, 10, 8, None),
                 ("Feedback Time", 1, 3600, 2500, 6),
                 ("Dry/Wet", 1, 127, 40, 8)],
    "InsMod": [("LFO Frequency", 0, 127, 40, None),
               ("LFO Depth", 0, 127, 64, None),
               ("Feedback Level", 1, 127, 64, 8),
               ("LFO Wave", 0, 4, 0, "WaveForm"),
               ("Phase Shift Offset", 0, 127, 0, None),
               ("Stage", 0, 6, 4, None),
               ("Dry/Wet", 1, 127, 64, 8),
               ("Output Level", 0, 127, 100, None)],
    "InsDist": [("Drive", 0, 100, 40, None),
                ("EQ Low Frequency", 4, 40, 8, "EffFreq"),
                ("EQ Low Gain", 52, 76, 64, 8),
                ("EQ Mid Frequency", 14, 54, 28, "EffFreq"),
                ("EQ Mid Gain", 52, 76, 64, 8),
                ("LPF Cutoff", 34, 60, 60, "EffFreq"),
                ("Output Level", 0, 100, 80, None),
                ("Edge", 0, 127, 64, None),
                ("Dry/Wet", 1, 127, 127, 8)],
    "InsEQ": [("Low Frequency", 4, 40, 8, "EffFreq"),
              ("Low Gain", 52, 76, 64, 8),
              ("Mid Frequency", 14, 54, 28, "EffFreq"),
              ("Mid Gain", 52, 76, 64, 8),
              ("Mid Width", 10, 120, 10, 6),
              ("High Frequency", 28, 58, 50, "EffFreq"),
              ("High Gain", 52, 76, 64, 8)],
    "InsWah": [("Cutoff Frequency", 0, 127, 64, None),
               ("Resonance", 0, 127, 30, None),
               ("Sensitivity", 0, 127, 64, None),
               ("LFO Frequency", 0, 127, 20, None),
               ("LFO Depth", 0, 127, 0, None),
               ("Dry/Wet", 1, 127, 127, 8)],
    "InsComp": [("Attack", 0, 19, 5, None), ("Release", 0, 15, 8, None),
                ("Threshold", 79, 121, 100, 9), ("Ratio", 0, 7, 3, "Ratio"),
                ("Output Level", 0, 127, 100, None)],
}
EFFECT_SET_ORDER = list(EFFECT_SETS)
assert {st for _, _, st in EFFECT_TYPES} <= set(EFFECT_SETS)


def effect_set(value):
    """Parameter set of an effect type (its 14-bit value)."""
    return {v: st for v, _, st in EFFECT_TYPES}[value]


# Types a fresh multi and a fresh voice start with: Hall 1, Chorus 1 and
# Distortion (0x100, 0x500, 0x800).
DEFAULT_REVERB = type14(0x100)
DEFAULT_CHORUS = type14(0x500)
DEFAULT_INSERTION = type14(0x800)


def effect_items(setname):
    items = []
    for nm, mn, mx, init, disp in EFFECT_SETS[setname]:
        d = S("Number") if disp is None else (S(disp) if isinstance(disp, str)
                                             else disp)
        items.append((nm, mn, mx, init, d))
    while len(items) < 16:
        items.append(_hidden())
    return items


def effect_params(prefix, first_low, rng, link, type_disp, default_type,
                  default_set):
    items = effect_items(default_set)
    ps = [P(first_low, "%s Type" % prefix, 2, 0, 16383, default_type,
            asg=A_14BIT, disp=S(type_disp), link=link, rng=rng)]
    for n in range(16):
        nm, mn, mx, init, d = items[n]
        ps.append(P(first_low + 2 + 2 * n, nm if nm != " " else
                    "%s Param %d" % (prefix, n + 1), 2, mn, mx, init,
                    asg=A_14BIT, disp=d, rng=rng))
    return ps


LINK_REV, LINK_CHO, LINK_INSA, LINK_INSB, LINK_MEF = range(5)


def revcho_block():
    ps = effect_params("Reverb", 0, 0, LINK_REV, "RevType", DEFAULT_REVERB,
                       effect_set(DEFAULT_REVERB))
    ps.append(P(34, "Reverb Return", init=64, rng=0))
    ps.append(P(35, "Reverb Pan", mn=1, init=64, disp=S("Pan"), rng=0))
    ps += effect_params("Chorus", 0, 1, LINK_CHO, "ChoType", DEFAULT_CHORUS,
                        effect_set(DEFAULT_CHORUS))
    ps.append(P(34, "Chorus Return", init=64, rng=1))
    ps.append(P(35, "Chorus Pan", mn=1, init=64, disp=S("Pan"), rng=1))
    ps.append(P(36, "Send Chorus To Reverb", rng=1))
    return Block("RevChoBlock", "Reverb Chorus", 0x36, 0x01,
                 [([0x36, 1, 0], [0x36, 1, 0x7F], [0, 0, 0], [0, 0, 0]),
                  ([0x36, 2, 0], [0x36, 2, 0x7F], [0, 0, 0], [0, 0, 0])], ps)


def ins_block(letter, mid, link):
    prefix = "Ins%s" % letter
    ps = effect_params(prefix, 0, 0, link, "InsType", DEFAULT_INSERTION,
                       effect_set(DEFAULT_INSERTION))
    for n in range(20):
        ps.append(P(34 + n, "%s Param %d" % (prefix, 17 + n), disp=HIDDEN))
    return Block("Ins%sBlock" % letter, "Insertion %s" % letter, 0x36, mid,
                 [([0x36, mid, 0], [0x36, mid, 0x7F], [0, 0, 0], [0, 0, 0])],
                 ps)


def eqmef_block():
    ps = []
    for band in range(5):
        base = band * 4
        ps.append(P(base, "EQ Gain %d" % (band + 1), mn=0x34, mx=0x4C,
                    init=0x40, disp=8))
        ps.append(P(base + 1, "EQ Frequency %d" % (band + 1), mn=4, mx=40,
                    init=[8, 14, 28, 40, 52][band] if band < 4 else 36,
                    disp=S("EffFreq")))
        ps.append(P(base + 2, "EQ Q %d" % (band + 1), mn=1, mx=120, init=7,
                    disp=6))
        if band in (0, 1, 4):
            ps.append(P(base + 3, "EQ Shape %d" % (band + 1), mx=1,
                        disp=S("EQShape")))
        else:
            ps.append(P(base + 3, "EQ Reserved %d" % (band + 1),
                        disp=HIDDEN))
    for p in ps:
        p.rng = 0
    m = effect_params("MEF", 0, 1, LINK_MEF, "MefType", 0, "Off")
    m.append(P(34, "Master Effect Sw", mx=1, disp=S("OnOff"), rng=1))
    m.append(P(35, "Master Effect Reserved", disp=HIDDEN, rng=1))
    return Block("EQMEFBlock", "Master EQ Effect", 0x36, 0x10,
                 [([0x36, 0x10, 0], [0x36, 0x10, 0x7F], [0, 0, 0], [0, 0, 0]),
                  ([0x36, 0x11, 0], [0x36, 0x11, 0x7F], [0, 0, 0], [0, 0, 0])],
                 ps + m)


def part_params():
    ps = [P(0x00, "Bank Select MSB", init=0x3F),
          P(0x01, "Bank Select LSB", init=0),
          P(0x02, "Program Number", disp=3),
          P(0x03, "Receive Channel", mx=0x10, init=0, disp=S("MidiCh")),
          P(0x04, "Part Mode", mx=1, init=1, disp=S("PartMode")),
          P(0x05, "Velocity Limit Lo", mn=1, init=1),
          P(0x06, "Velocity Limit Hi", mn=1, init=127),
          P(0x07, "Note Limit Lo", disp=S("NoteName")),
          P(0x08, "Note Limit Hi", init=127, disp=S("NoteName")),
          P(0x09, "Pitch Bend Range Up", mn=0x10, mx=0x58, init=0x42, disp=8),
          P(0x0A, "Pitch Bend Range Lo", mn=0x10, mx=0x58, init=0x3E, disp=8),
          P(0x0B, "Velocity Sens Depth", init=64),
          P(0x0C, "Velocity Sens Offset", init=64),
          P(0x0D, "Volume", init=100),
          P(0x0E, "Pan", init=64, disp=S("Pan")),
          P(0x0F, "Part Output Select", mx=3, disp=S("Number")),
          P(0x10, "Detune", 2, 0, 127, 64, asg=A_14BIT, disp=8),
          P(0x12, "Reverb Send", init=40),
          P(0x13, "Chorus Send"),
          P(0x14, "Insertion Send", init=127),
          P(0x15, "Dry Level", init=127),
          P(0x16, "Note Shift", mn=0x28, mx=0x58, init=0x40, disp=8),
          P(0x17, "Cutoff", init=64, disp=8),
          P(0x18, "Resonance", init=64, disp=8),
          P(0x19, "Element Sw", mx=0x0F, init=0x0F),
          P(0x1A, "Portamento Sw", mx=1, disp=S("OnOff")),
          P(0x1B, "Portamento Time"),
          P(0x1C, "Portamento Mode", mx=1, disp=S("PortaMode")),
          P(0x1D, "Mono Priority", mx=2),
          P(0x1E, "Ctrl Reset", mx=1, disp=S("OnOff")),
          # Receive switches: bit s % 8 of byte 1F + s / 8.  The instrument
          # keeps them in 7-bit bytes, so bit 7 is never used.
          P(0x1F, "Receive Sw 1", mx=0x7F, init=0x7D, disp=NOTEXT),
          P(0x20, "Receive Sw 2", mx=0x7F, init=0x2B, disp=NOTEXT),
          P(0x21, "Receive Sw 3", mx=0x7F, init=0x7F, disp=NOTEXT),
          P(0x22, "AEG Decay 2 Level", init=64, disp=8),
          P(0x23, "AEG Attack Time", init=64, disp=8),
          P(0x24, "Voice Pan Sw", mx=1, init=1, disp=S("OnOff")),
          P(0x25, "AEG Decay 2 Time", init=64, disp=8),
          P(0x26, "AEG Release Time", init=64, disp=8),
          P(0x27, "FEG Decay 2 Level", init=64, disp=8),
          P(0x28, "FEG Attack Time", init=64, disp=8),
          P(0x29, "FEG Decay 1 Time", init=64, disp=8),
          P(0x2A, "FEG Decay 2 Time", init=64, disp=8),
          P(0x2B, "FEG Release Time", init=64, disp=8),
          P(0x2C, "FEG Depth", init=64, disp=8),
          P(0x2D, "AEG Decay 1 Time", init=64, disp=8),
          P(0x2E, "EQ Low Frequency", mn=4, mx=40, init=8, disp=S("EffFreq")),
          P(0x2F, "EQ Low Shape", mx=1, disp=S("EQShape")),
          P(0x30, "EQ Low Gain", mn=0x34, mx=0x4C, init=0x40, disp=8),
          P(0x31, "EQ Mid Shape", mx=1, init=1, disp=S("EQShape")),
          P(0x32, "EQ Mid Frequency", mn=14, mx=54, init=28,
            disp=S("EffFreq")),
          P(0x33, "EQ Mid Width", mn=10, mx=120, init=10, disp=6),
          P(0x34, "EQ Mid Gain", mn=0x34, mx=0x4C, init=0x40, disp=8),
          P(0x35, "EQ Resonance", init=64, disp=8),
          P(0x36, "EQ High Frequency", mn=28, mx=58, init=50,
            disp=S("EffFreq")),
          P(0x37, "EQ High Shape", mx=1, disp=S("EQShape")),
          P(0x38, "EQ High Gain", mn=0x34, mx=0x4C, init=0x40, disp=8),
          P(0x39, "Part Reserved", disp=HIDDEN)]
    return ps


PART_SIZE = 58


def part_block():
    ps = part_params()
    b = Block("PartBlock", "Part", 0x37, 0x00,
              [([0x37, 0, 0], [0x37, 0x0F, 0x7F], [0, 0, 0], [0, 0x0F, 0])],
              ps, repeat_mid=16)
    assert b.size == PART_SIZE
    return b


def board_part_block(names=None, disps=None):
    ps = []
    for n in range(16):
        nm = names[n] if names else "Board Param %d" % (n + 1)
        d = disps[n] if disps else S("Number")
        ps.append(P(n, nm, init=64, disp=d))
    return Block("PlugInPartBlock", "PlugIn Part", 0x38, 0x00,
                 [([0x38, 0, 0], [0x38, 0, 0x7F], [0, 0, 0], [0, 0, 0])], ps)


def program_block():
    """One program number sent as a program change (the second MIDI type):
    what the instrument plays on the basic channel."""
    b = Block("ProgramBlock", "Program Select", 0x3A, 0x00,
              [([0x3A, 0, 0], [0x3A, 0, 0x7F], [0, 0, 0], [0, 0, 0])],
              [P(0x00, "Program Change", disp=22)])
    b.send_type = PROGRAM_CHANGE_TYPE
    return b


def multi_blocks():
    return [system_block(), common_block(), revcho_block(),
            ins_block("A", 0x03, LINK_INSA), ins_block("B", 0x04, LINK_INSB),
            eqmef_block(), part_block(), board_part_block(), program_block()] + \
        voice_memory_blocks()


# Board voice memory: what each part's plug-in voice occupies (3B pp 00) and
# the sum the block copy rule keeps (3B 10 00).
VOICE_MEMORY_MAX = 100
VOICE_MEMORY_OFFSET = 2


def voice_memory_blocks():
    parts = Block("VoiceMemoryBlock", "Voice Memory", 0x3B, 0x00,
                  [([0x3B, 0, 0], [0x3B, 0x0F, 0x7F], [0, 0, 0], [0, 0x0F, 0])],
                  [P(0x00, "Part Voice Memory")], repeat_mid=16)
    used = Block("VoiceMemoryUsedBlock", "Voice Memory Used", 0x3B, 0x10,
                 [([0x3B, 0x10, 0], [0x3B, 0x10, 0x7F], [0, 0, 0], [0, 0, 0])],
                 [P(0x00, "Voice Memory Used")])
    return [parts, used]



# The multi library image (2,048 bytes): the multi-document converter reads
# the insert mask at image bytes 609 to 611 and part p at 877 + 58 p.
MULTI_IMAGE_SIZE = 2048
MULTI_RECORD_OFFSET = 513
MULTI_DUMPS = [adr(0x36, 0, 0), adr(0x36, 1, 0), adr(0x36, 3, 0),
               adr(0x36, 4, 0), adr(0x36, 0x10, 0)] + \
    [adr(0x37, p, 0) for p in range(16)]

# Bulk addresses: requests, headers (0E) and footers (0F) of the dumps.
MULTI_BULK = adr(0x0E, 0x7F, 0)
EDIT_BULK = [adr(0x0E, 0x0F, 0), adr(0x0E, 0x2F, 0), adr(0x0E, 0x1F, 0)]


def footer(a):
    return "0F" + a[2:]


def write_links(ini):
    """Effect types rename and re-range their 16 parameters."""
    ini.section("InitLinkList")
    ini.rows(["%d,%d" % (i, i) for i in range(5)])
    adrs = [("LinkRevParams", 0x36, 0x01), ("LinkChoParams", 0x36, 0x02),
            ("LinkInsAParams", 0x36, 0x03), ("LinkInsBParams", 0x36, 0x04),
            ("LinkMefParams", 0x36, 0x11)]
    ini.name_list("Init adrs", [a[0] for a in adrs])
    for name, hi, mid in adrs:
        ini.section(name)
        ini.rows(["0,%s,000000" % adr(hi, mid, 2 + 2 * n) for n in range(16)])
    ini.name_list("Init data", ["Init" + s for s in EFFECT_SET_ORDER])
    for s in EFFECT_SET_ORDER:
        ini.section("Init" + s)
        ini.item("prmSize", "16,0")
        rows = []
        for nm, mn, mx, init, d in effect_items(s):
            a, b, c = split14(mn), split14(mx), split14(init)
            rows.append("2,%02X,%02X,%02X,%d,%d,%s" % (a[0], b[0], c[0],
                                                       A_14BIT, d, nm))
            rows.append("0,%02X,%02X,%02X" % (a[1], b[1], c[1]))
        ini.rows(rows)
    maps = [("MapRevType", EFFECT_TYPES), ("MapChoType", EFFECT_TYPES),
            ("MapInsAType", EFFECT_TYPES), ("MapInsBType", EFFECT_TYPES),
            ("MapMefType", MEF_TYPES)]
    ini.name_list("InitDataMapList", [m[0] for m in maps])
    for name, types in maps:
        ini.section(name)
        ini.rows(["%s,%d" % (hx(split14(v)), EFFECT_SET_ORDER.index(s))
                  for v, _, s in types])


def write_empty_links(ini):
    for name in ("InitLinkList", "Init adrs", "Init data", "InitDataMapList"):
        ini.section(name)
        ini.item("size", 0)


def write_name_rules(ini):
    """Names are padded with blanks; DEL is never part of one and a name
    does not begin with a blank."""
    ini.section("voice_name_info")
    ini.item("terminator", 32)
    ini.item("invalid_num", 1)
    ini.item("0", 127)
    ini.item("invalid_head_num", 1)
    ini.item("head0", 32)


def write_header_templates(ini, templates):
    ini.name_list("LibHdrTplList", [t[0] for t in templates])
    for name, rows in templates:
        ini.section(name)
        ini.rows(rows)


def write_voice_category(ini, sec, c):
    ini.section(sec)
    ini.item("current", c.get("current", 0))
    ini.item("name", c["name"])
    ini.item("voice_name_adrs", "0,%s,10,0" % c["name_adrs"])
    # The first number is the category's kind (0 normal, 1 drum, 2 plug-in):
    # the edit buffer, the clipboard and the plug-in banks go by it.
    ini.item("voice_cate_adrs", "0,%s,%d,0" % (c["cate_adrs"], c.get("kind", 0)))
    ini.item("voice_num", c["num"])
    ini.item("template", c["template"])
    ini.item("edit", c["edit"])
    if c.get("preset"):
        ini.item("preset_voice", 1)
    if "bulk_out" in c:
        ini.item("bulk_out_list", c["bulk_out"])
    ini.item("name_duplicate", 1)
    ini.item("voice_def_no", 0)
    ini.rows(["0,%s" % a for a in c["blocks"]])


def write_bulk_item(ini, sec, header, blocks, cate=None, count=None):
    ini.section(sec)
    lo, hi = header
    ini.item("header", "0,%s,%s,%s" % (lo, lo, hi))
    ini.item("hooter", "0,%s,%s,%s" % (footer(lo), footer(lo), footer(hi)))
    ini.item("blkSize", len(blocks))
    if cate is not None:
        ini.item("LibCateNo", cate)
    ini.item("BulkControlSend", 1)
    ini.rows(["0,%s,000000,000000" % a for a in blocks])


def write_multi(path):
    ini = Ini("RX1/RX2 multi map: common settings, effects and sixteen parts")
    write_header_templates(ini, [("LibHdrMulti", [
        "1,3,0,360000,000000,10,0,Name",
        "0,0,0,000000,000000,1,3,Number",
        "0,3,0,36000A,000000,1,0,Category"])] + voice_header_templates())
    write_midi(ini, program_change=True)

    ini.section("common_info")
    ini.item("edit_mode", 1)
    ini.item("part_mode", 0)
    ini.item("voice_mode", 0)
    ini.item("store_mode", 0)

    write_name_rules(ini)

    # The multi map also holds the three voice edit buffers: the edit-buffer
    # receive of the multi map stores its dumps there.
    blocks = multi_blocks() + voice_blocks()
    for b in blocks:
        check_block(b)
    ini.name_list("block_list", [b.section for b in blocks])
    for b in blocks:
        write_block(ini, b)

    ini.section("solo_mute_info")
    ini.item("solo_mode", 1)
    ini.item("mute_mode", 1)
    ini.item("midi_format", 0)
    ini.rows([adr(0x37, p, 0x0D) for p in range(16)])

    write_links(ini)

    ini.name_list("bank_block_adrs_list", ["LayoutMulti"] +
                  [l[0] for l in LAYOUTS])
    ini.section("LayoutMulti")
    ini.rows(["0,%s" % a for a in MULTI_DUMPS])
    for name, rows in LAYOUTS:
        ini.section(name)
        ini.rows(["0,%s" % a for a in rows])

    ini.name_list("voice_memory_category", ["CategoryMulti"] +
                  [c[0] for c in EDIT_CATEGORIES])
    write_voice_category(ini, "CategoryMulti", dict(
        name="Multi", name_adrs=adr(0x36, 0, 0), cate_adrs=adr(0x36, 0, 0x0A),
        num=1, template=0, edit=1,
        blocks=[adr(0x36, 0, 0), adr(0x36, 1, 0), adr(0x36, 3, 0),
                adr(0x36, 4, 0), adr(0x36, 0x10, 0), adr(0x37, 0, 0)]))
    # Edit buffers: "current" categories without stored voices of their own
    # (a voice count of 0: the root's start-up initialises as many voices of
    # the voice map's category of the same number, here none); their
    # template is the multi map's layout 1 + the voice layout.
    for sec, name, t in EDIT_CATEGORIES:
        write_voice_category(ini, sec, dict(
            name=name, name_adrs=NAME_ADRS[t], cate_adrs=CATE_ADRS[t], num=0,
            template=1 + t, edit=0, current=1, blocks=CATEGORY_BLOCKS[t]))
    # The parameters a block copy compares before and after (volume and pan
    # of the sixteen parts): type, start, end, low, high, step.
    ini.name_list("voice_memory_template", ["WriteParts"])
    ini.section("WriteParts")
    ini.rows(["0,%s,%s,000000,000F00,256" % (adr(0x37, 0, q), adr(0x37, 0x0F, q))
              for q in (0x0D, 0x0E)])

    # Bulk tables: the multi arrives as a header, 21 dumps and a footer.
    # Edit-buffer dumps (normal 0E 0F 00, drum 0E 2F 00, plug-in 0E 1F 00)
    # fill the edit-buffer categories 1 to 3.
    framing = [(MULTI_BULK, 0)] + [(EDIT_BULK[t], 1 + t) for t in range(3)]
    ini.section("header")
    ini.rows(["0,%s,%s,%s,2,%d" % (a, a, a, c) for a, c in framing])
    ini.section("hooter")
    ini.rows(["0,%s,%s,%s,2,%d" % (footer(a), footer(a), footer(a), c)
              for a, c in framing])
    ini.section("bulk_req_list")
    ini.item("time_out", 4000)
    ini.item("ReqWaitTime", 10)
    ini.rows(["ReqMulti"])
    ini.section("ReqMulti")
    ini.item("name", "Multi")
    ini.rows(["0,%s,000000,000000,1" % MULTI_BULK])
    ini.section("bulk_out_list")
    ini.rows(["Multi,1,0"])
    ini.name_list("bulk_out_item_list", ["OutMulti"])
    write_bulk_item(ini, "OutMulti", (MULTI_BULK, MULTI_BULK), MULTI_DUMPS,
                    cate=0)
    # Entry t of the current-voice list belongs to the categories of
    # template t: the multi, then the three edit buffers.
    cur = ["CurNormal", "CurDrum", "CurPlugin"]
    ini.name_list("bulk_out_current_list", ["CurMulti"] + cur)
    write_bulk_item(ini, "CurMulti", (MULTI_BULK, MULTI_BULK), MULTI_DUMPS)
    for t, sec in enumerate(cur):
        write_bulk_item(ini, sec, (EDIT_BULK[t], EDIT_BULK[t]), LAYOUTS[t][1])
    ini.name_list("EditBuffSelPrmChngList", ["SelMulti"])
    ini.item("mode", 2)
    ini.section("SelMulti")
    ini.item("waitTime", 0)
    ini.rows(["0,000000,1,7F"])

    # Tables of the multi map only.
    ini.name_list("DispStyleList", [t[0] for t in TABLES])
    for name, szprm, entries in TABLES:
        ini.section(name)
        ini.item("szPrm", szprm)
        ini.rows(["%s,%s" % (k, v) for k, v in entries])
    ini.section("AssignStyleList")
    ini.rows(["0,1,0"])
    ini.name_list("AssignStyleDataList", ["PlugInBoardType"])
    ini.section("PlugInBoardType")
    ini.item("prmSize", 3)
    ini.rows(["000000"])

    # Voice copy: the program number of a part (its trigger) copies a few
    # settings of the selected voice into the part.
    ini.section("PrmCopyInfo")
    ini.item("repeat_cnt", 16)
    ini.item("repeat_address", "0,000100")
    ini.item("BankMSB", "0,370000")
    ini.item("BankLSB", "0,370001")
    ini.item("Trigger", "0,370002")
    ini.item("bank_size", len(BANKS))
    for i, b in enumerate(BANKS):
        ini.item(str(i), "%02X,%02X,%d,%s" % (b["msb"], b["lsb"], b["cate"],
                                              b["copy"]))
    for copyset, pairs in COPY_SETS:
        ini.section("Info" + copyset)
        ini.item("repeat_address", "000000,000100")
        ini.item("copy_param_size", len(pairs))
        for i, (src, dst) in enumerate(pairs):
            ini.item(str(i), "0,%s,0,%s" % (src, dst))

    # Block copy: a part selecting program 0 or 1 of a bank takes the board
    # part block of that stored voice, within the board's voice memory: the
    # parts' voices (3B pp 00) plus the offset may not pass the maximum, and
    # their sum goes to 3B 10 00. Bank 0/0 program 0 is the empty voice.
    repeated = "%s,%s,000000,000F00,256"
    ini.section("PrmCopyInfo0")
    ini.item("EmptyVoice", "0,0,0")
    ini.item("VoiceMSB", repeated % (adr(0x37, 0, 0), adr(0x37, 0x0F, 0)))
    ini.item("VoiceLSB", repeated % (adr(0x37, 0, 1), adr(0x37, 0x0F, 1)))
    ini.item("VoicePC", repeated % (adr(0x37, 0, 2), adr(0x37, 0x0F, 2)))
    ini.item("Trigger", repeated % (adr(0x37, 0, 2), adr(0x37, 0x0F, 2)))
    ini.item("trigger_size", 2)
    ini.item("blk_size", 1)
    ini.item("trigger0", 0)
    ini.item("trigger1", 1)
    ini.item("0", "0,%s" % adr(0x38, 0, 0))
    ini.item("MemoryMaxSize", VOICE_MEMORY_MAX)
    ini.item("MemoryOffsetSize", VOICE_MEMORY_OFFSET)
    ini.item("MemoryCheckAddress", "%s,%s,000000,000F00,256" %
             (adr(0x3B, 0, 0), adr(0x3B, 0x0F, 0)))
    ini.item("MemoryAddress", "%s,%s,000000,000000,0" %
             (adr(0x3B, 0x10, 0), adr(0x3B, 0x10, 0)))
    ini.item("MemoryBlock", "0,%s" % adr(0x3B, 0, 0))
    ini.item("param_update", 1)

    ini.name_list("param_special_func", ["SpArpSw"])
    ini.section("SpArpSw")
    ini.item("func_type", 100)
    ini.item("repeat_cnt", 16)
    ini.item("repeat_address", "000100,000100")
    ini.item("param_size", 1)
    ini.item("0", "0,%s,0,%s" % (adr(0x37, 0, 0x1F), adr(0x37, 0, 0x03)))

    # Library file: the flat multi image.
    ini.section("libraryfile_Com")
    ini.item("file_extension", "zkf")
    ini.item("file_filter_w", "Multi File (*.zkf)")
    ini.item("file_filter_r", "Multi File (*.zkf)")
    ini.item("fileSize", MULTI_IMAGE_SIZE)
    ini.section("libraryfile_Header")
    ini.item("mem_offset", 0)
    ini.item("mem_size", 32)
    ini.item("header", MULTI_HEADER)
    ini.section("libraryfile_VoiceHeader")
    ini.item("mem_offset", 32)
    ini.item("mem_size", 16)
    ini.item("header", "MULTI")
    ini.section("libraryfile_Directory")
    ini.item("mem_offset", 64)
    ini.item("mem_size", 16)
    ini.item("directorySize", 16)
    ini.rows(["0,1,0"])
    ini.section("library_Voice_Data")
    ini.item("mem_offset", MULTI_RECORD_OFFSET)
    ini.item("mem_size", MULTI_IMAGE_SIZE - MULTI_RECORD_OFFSET)
    ini.rows(["0,1,0,%d,0" % MULTI_RECORD_SIZE])
    write(path, ini.text())


MULTI_HEADER = "KV RX1_2 MULTI Ver 01.00"
MULTI_RECORD_SIZE = 127 + 73 + 54 + 54 + 56 + 16 * PART_SIZE
assert MULTI_RECORD_OFFSET + 96 == 609
assert MULTI_RECORD_OFFSET + 127 + 73 + 54 + 54 + 56 == 877


# ---------------------------------------------------------------------------
# Banks and voice memory
# ---------------------------------------------------------------------------

# Voice map categories, in order.  The first six are the voice library.
VOICE_CATEGORIES = [
    # name, voices, template, editable, preset, bulk header middle byte
    ("Norm User 1", 128, 0, 1, 0, 0x00),
    ("Norm User 2", 128, 0, 1, 0, 0x01),
    ("Drum User", 32, 1, 1, 0, 0x08),
    ("Plug User 1", 64, 2, 1, 0, 0x10),
    ("Plug User 2", 64, 2, 1, 0, 0x11),
    ("Plug User 3", 64, 2, 1, 0, 0x12),
    ("Norm Preset 1", 128, 0, 0, 1, 0x40),
    ("Norm Preset 2", 128, 0, 0, 1, 0x41),
    ("Norm Preset 3", 128, 0, 0, 1, 0x42),
    ("Norm Preset 4", 128, 0, 0, 1, 0x43),
    ("Drum Preset", 64, 1, 0, 1, 0x48),
]

# Bank select of each category: (MSB, LSB, category, copy set, short name)
BANKS = [
    dict(msb=63, lsb=0, cate=6, copy="Norm", short="PRE1"),
    dict(msb=63, lsb=1, cate=7, copy="Norm", short="PRE2"),
    dict(msb=63, lsb=2, cate=8, copy="Norm", short="PRE3"),
    dict(msb=63, lsb=3, cate=9, copy="Norm", short="PRE4"),
    dict(msb=63, lsb=8, cate=0, copy="Norm", short="USR1"),
    dict(msb=63, lsb=9, cate=1, copy="Norm", short="USR2"),
    dict(msb=63, lsb=32, cate=10, copy="Drum", short="PDR"),
    dict(msb=63, lsb=40, cate=2, copy="Drum", short="UDR"),
    dict(msb=63, lsb=64, cate=3, copy="Plug", short="PLG1"),
    dict(msb=63, lsb=65, cate=4, copy="Plug", short="PLG2"),
    dict(msb=63, lsb=66, cate=5, copy="Plug", short="PLG3"),
]

# Voice map block addresses.
NRM_COMMON, NRM_COMMON2, NRM_ELEM_A, NRM_ELEM_B = 0x41, 0x41, 0x44, 0x45
DRM_COMMON, DRM_COMMON2, DRM_KEY = 0x48, 0x49, 0x4A
PLG_COMMON, PLG_COMMON2, PLG_THIRD = 0x50, 0x51, 0x52
DRUM_KEYS = 73

# Voice common settings the part takes over when it selects a voice.
_COPY_LOWS = [(0x20, 0x1A), (0x21, 0x1B), (0x22, 0x1C), (0x23, 0x04),
              (0x24, 0x09), (0x25, 0x0A)]
COPY_SETS = [
    ("Norm", [(adr(NRM_COMMON, 0, s), adr(0x37, 0, d)) for s, d in _COPY_LOWS]),
    ("Drum", [(adr(DRM_COMMON, 0, s), adr(0x37, 0, d))
              for s, d in _COPY_LOWS[4:]]),
    ("Plug", [(adr(PLG_COMMON, 0, s), adr(0x37, 0, d)) for s, d in _COPY_LOWS]),
]

LAYOUTS = [
    ("LayoutNormal", [adr(NRM_COMMON, 0, 0), adr(NRM_COMMON2, 1, 0),
                      adr(NRM_COMMON2, 2, 0)] +
     [a for e in range(4) for a in (adr(NRM_ELEM_A, e, 0),
                                     adr(NRM_ELEM_B, e, 0))]),
    ("LayoutDrum", [adr(DRM_COMMON, 0, 0), adr(DRM_COMMON2, 0, 0),
                    adr(DRM_COMMON2, 1, 0)] +
     [adr(DRM_KEY, k, 0) for k in range(DRUM_KEYS)]),
    ("LayoutPlugin", [adr(PLG_COMMON, 0, 0), adr(PLG_COMMON2, 0, 0),
                      adr(PLG_COMMON2, 1, 0), adr(PLG_THIRD, 0, 0)]),
]
CATEGORY_BLOCKS = [
    [adr(NRM_COMMON, 0, 0), adr(NRM_COMMON2, 1, 0), adr(NRM_COMMON2, 2, 0),
     adr(NRM_ELEM_A, 0, 0), adr(NRM_ELEM_B, 0, 0)],
    [adr(DRM_COMMON, 0, 0), adr(DRM_COMMON2, 0, 0), adr(DRM_COMMON2, 1, 0),
     adr(DRM_KEY, 0, 0)],
    [adr(PLG_COMMON, 0, 0), adr(PLG_COMMON2, 0, 0), adr(PLG_COMMON2, 1, 0),
     adr(PLG_THIRD, 0, 0)],
]
NAME_ADRS = [adr(NRM_COMMON, 0, 0), adr(DRM_COMMON, 0, 0),
             adr(PLG_COMMON, 0, 0)]
CATE_ADRS = [adr(NRM_COMMON, 0, 0x0A), adr(DRM_COMMON, 0, 0x0A),
             adr(PLG_COMMON, 0, 0x0A)]


def voice_common_params(kind):
    """The 82-byte common block: name, category, arpeggio, portamento."""
    init_name = {"Nrm": "Init Voice", "Drm": "Init Drum ", "Plg": "Init PlgIn"}
    named = {}
    for i in range(10):
        named[i] = dict(name="Voice Name %d" % (i + 1), mn=0x20, mx=0x7E,
                        init=ord(init_name[kind][i]), disp=NOTEXT)
    named.update({
        0x0A: dict(name="Voice Category", mx=16,
                   init=13 if kind == "Drm" else 1, disp=S("VoiceCategory")),
        0x0B: dict(name="Voice Volume", init=100),
        0x0C: dict(name="Voice Pan", mn=1, init=64, disp=S("Pan")),
        0x0D: dict(name="Voice Note Shift", mn=0x28, mx=0x58, init=0x40,
                   disp=8),
        0x0E: dict(name="Voice Detune", init=64, disp=8),
        0x0F: dict(name="Voice Reverb Send", init=40),
        0x10: dict(name="Voice Chorus Send"),
        0x11: dict(name="Voice Arp Sw", mx=1, disp=S("OnOff")),
        0x12: dict(name="Voice Arp Hold", mx=2, init=1, disp=S("ArpHold")),
        # the arpeggio type: bank (bits 7-13) and number, after a reserved
        # byte the library converters clear
        0x13: dict(name="Voice Arp Reserved", mx=0, disp=HIDDEN),
        0x14: dict(name="Voice Arp Type", length=2, mn=0, mx=ARP_NO_TYPE,
                   init=0, asg=A_14BIT, disp=S("ArpType")),
        0x20: dict(name="Portamento Sw", mx=1, disp=S("OnOff")),
        0x21: dict(name="Portamento Time"),
        0x22: dict(name="Portamento Mode", mx=1, disp=S("PortaMode")),
        0x23: dict(name="Mono/Poly", mx=1, init=1, disp=S("PartMode")),
        0x24: dict(name="Pitch Bend Range Up", mn=0x10, mx=0x58, init=0x42,
                   disp=8),
        0x25: dict(name="Pitch Bend Range Lo", mn=0x10, mx=0x58, init=0x3E,
                   disp=8),
    })
    return layout_params("%s Common" % kind, 82, named)


def layout_params(prefix, total, named, first=0, count=None):
    """Parameters of bytes first .. first + count - 1 of a voice block of
    total bytes: the named ones as given, every other byte a plain setting.
    The returned groups are addressed from 0 (a block may be one half of
    the bytes the library converters see as one block)."""
    count = total - first if count is None else count
    ps = []
    pos = first
    while pos < first + count:
        spec = named.get(pos)
        if spec is None:
            ps.append(P(pos - first, "%s %d" % (prefix, pos), init=64, disp=8))
            pos += 1
            continue
        spec = dict(spec)
        length = spec.pop("length", 1)
        assert pos + length <= first + count, (prefix, pos)
        ps.append(P(pos - first, spec.pop("name"), length, **spec))
        pos += length
    return ps


# The second block of a voice (its common effect block) as the library
# converters lay it out: four effects, each a two-byte type (MSB, LSB) and
# sixteen parameters as byte pairs, then the control slots of five bytes
# (source, element switch, destination, depth, curve).  Positions are bytes
# of the whole block; the converters write converted voices to exactly these
# bytes, so a converted voice means the same thing on every page.
VOICE_EFFECTS = [("Reverb", "RevType", DEFAULT_REVERB),
                 ("Chorus", "ChoType", DEFAULT_CHORUS),
                 ("Insertion A", "InsType", 0), ("Insertion B", "InsType", 0)]
EFFECT_PARAMS = 16
EFFECT_BYTES = 2 + 2 * EFFECT_PARAMS
CONTROL_SLOT_BYTES = 5

# kind: (block size, reverb, chorus, insertion A, insertion B type
# positions, first control slot, control slots, dump split)
SECOND_BLOCKS = {
    "Nrm": (230, (21, 57, 94, 128), 162, 6, 114),
    "Drm": (183, (12, 48, 85, 119), 153, 6, 93),
    "Plg": (164, (13, 49, 86, 120), 154, 2, 83),
}


def _effects(named, positions):
    for (prefix, tbl, init), pos in zip(VOICE_EFFECTS, positions):
        named[pos] = dict(name="%s Type" % prefix, length=2, mn=0, mx=16383,
                          init=init, asg=A_14BIT, disp=S(tbl))
        for n in range(EFFECT_PARAMS):
            # The meaning of a parameter depends on the type; no page
            # reads a text for it.
            named[pos + 2 + 2 * n] = dict(
                name="%s Param %d" % (prefix, n + 1), length=2, mn=0,
                mx=16383, init=0, asg=A_14BIT, disp=NOTEXT)


def _controls(named, first, slots):
    for k in range(slots):
        base = first + CONTROL_SLOT_BYTES * k
        named[base] = dict(name="Control %d Source" % (k + 1), mx=15,
                           disp=S("Number"))
        named[base + 1] = dict(name="Control %d Element Sw" % (k + 1),
                               mx=0x0F, init=0x0F, disp=S("Number"))
        named[base + 2] = dict(name="Control %d Destination" % (k + 1),
                               mx=63, disp=S("Number"))
        named[base + 3] = dict(name="Control %d Depth" % (k + 1), mn=1,
                               init=64, disp=8)
        named[base + 4] = dict(name="Control %d Curve" % (k + 1), mx=3,
                               disp=S("Number"))


def second_block_named(kind):
    size, positions, controls, slots, _split = SECOND_BLOCKS[kind]
    named = {4: dict(name="Effect Connection", mx=9, disp=S("Number"))}
    if kind == "Nrm":
        # The converters move an older connection number into bytes 4 and
        # 15 of a normal voice; in drum and plug-in voices byte 15 belongs
        # to the reverb.
        named[15] = dict(name="Effect Connection Sub", mx=127)
    _effects(named, positions)
    _controls(named, controls, slots)
    ends = sorted((pos, pos + EFFECT_BYTES) for pos in positions)
    ends.append((controls, controls + CONTROL_SLOT_BYTES * slots))
    for (a0, a1), (b0, _b1) in zip(ends, ends[1:]):
        assert a1 <= b0, (kind, a0, b0)
    assert ends[-1][1] <= size, kind
    return named


def second_block_halves(kind, prefix):
    """The second block as two dumps of at most 127 bytes, split between
    parameters: a two-byte value never straddles the two blocks."""
    size, _pos, _c, _s, split = SECOND_BLOCKS[kind]
    named = second_block_named(kind)
    assert split <= 127 and size - split <= 127, kind
    return (layout_params(prefix, size, named, 0, split),
            layout_params(prefix, size, named, split, size - split))


def element_named():
    return {0: dict(name="Element Sw", mx=1, init=1, disp=S("OnOff")),
            1: dict(name="Wave Bank", mx=2, init=0, disp=S("Number")),
            2: dict(name="Element Number", mx=3, init=0, disp=3),
            3: dict(name="Wave Number", length=2, mn=0, mx=1311, init=1,
                    asg=A_14BIT, disp=22),
            17: dict(name="Filter Type Select"),
            33: dict(name="Cutoff", init=127),
            37: dict(name="Cutoff Velocity Sens", init=64, disp=8),
            59: dict(name="Element Level", mn=0, init=100),
            89: dict(name="Filter Type", mx=23, init=0, disp=S("Number")),
            90: dict(name="Pitch", length=2, mn=0, mx=255, init=128,
                     asg=A_14BIT, disp=9),
            149: dict(name="LFO Depth", init=0),
            153: dict(name="Pitch Key Follow", init=64, disp=8),
            154: dict(name="LFO Delay", init=0)}


def drum_key_named():
    return {0: dict(name="Key Wave Sw", mx=1, init=1, disp=S("OnOff")),
            1: dict(name="Wave Bank", mx=2, init=0, disp=S("Number")),
            6: dict(name="Wave Number", length=2, mn=0, mx=1311, init=1,
                    asg=A_14BIT, disp=22),
            8: dict(name="Alternate Group", init=63),
            9: dict(name="Key Assign", init=16),
            31: dict(name="Key Level", init=100)}


def voice_blocks():
    bl = []

    def blk(sec, name, hi, mids, ps):
        lo_mid, hi_mid = mids
        rep = hi_mid - lo_mid + 1
        b = Block(sec, name, hi, lo_mid,
                  [([hi, lo_mid, 0], [hi, hi_mid, 0x7F], [0, 0, 0],
                    [0, hi_mid - lo_mid, 0])], ps, repeat_mid=rep)
        bl.append(b)

    # Blocks above 127 bytes are split into two dumps: the second-block
    # halves are separate blocks, the element halves repeat per element.
    nrm_a, nrm_b = second_block_halves("Nrm", "Nrm Effect")
    blk("NrmCommonBlock", "Normal Common", NRM_COMMON, (0, 0),
        voice_common_params("Nrm"))
    blk("NrmCommon2ABlock", "Normal Common Effect A", NRM_COMMON2, (1, 1),
        nrm_a)
    blk("NrmCommon2BBlock", "Normal Common Effect B", NRM_COMMON2, (2, 2),
        nrm_b)
    elem = element_named()
    blk("NrmElemABlock", "Normal Element A", NRM_ELEM_A, (0, 3),
        layout_params("Element", 159, elem, 0, 80))
    blk("NrmElemBBlock", "Normal Element B", NRM_ELEM_B, (0, 3),
        layout_params("Element", 159, elem, 80, 79))
    drm_a, drm_b = second_block_halves("Drm", "Drum Effect")
    blk("DrmCommonBlock", "Drum Common", DRM_COMMON, (0, 0),
        voice_common_params("Drm"))
    blk("DrmCommon2ABlock", "Drum Common Effect A", DRM_COMMON2, (0, 0),
        drm_a)
    blk("DrmCommon2BBlock", "Drum Common Effect B", DRM_COMMON2, (1, 1),
        drm_b)
    blk("DrmKeyBlock", "Drum Key", DRM_KEY, (0, DRUM_KEYS - 1),
        layout_params("Drum Key", 50, drum_key_named()))
    plg_a, plg_b = second_block_halves("Plg", "Plg Effect")
    blk("PlgCommonBlock", "Plugin Common", PLG_COMMON, (0, 0),
        voice_common_params("Plg"))
    blk("PlgCommon2ABlock", "Plugin Common Effect A", PLG_COMMON2, (0, 0),
        plg_a)
    blk("PlgCommon2BBlock", "Plugin Common Effect B", PLG_COMMON2, (1, 1),
        plg_b)
    blk("PlgThirdBlock", "Plugin Board Voice", PLG_THIRD, (0, 0),
        layout_params("Plg Board", 103, {}))
    # What the session object's voice parameter groups name by element code:
    # the normal edit voice's name (40 70, a 0 ends it), its common settings
    # (40 00) and the board type of the plug-in voice (4C 20 40). No bank
    # stores them; they live in the edit buffer only.
    blk("NrmEditNameBlock", "Normal Edit Name", 0x40, (0x70, 0x70),
        [P(i, "Edit Voice Name %d" % (i + 1), mn=0, mx=0x7E,
           init=ord("Init Voice"[i]), disp=NOTEXT) for i in range(10)])
    blk("NrmEditCommonBlock", "Normal Edit Common", 0x40, (0x00, 0x00),
        [P(0, "Edit Element Switch", mx=15, init=1),
         P(1, "Edit Voice Volume", init=100)])
    blk("PlgEditNativeBlock", "Plugin Edit Native", 0x4C, (0x20, 0x20),
        [P(0x40, "Plugin Board Type", mx=0x7F)])
    return bl


EDIT_CATEGORIES = [("CategoryNormalCurrent", "Norm Current", 0),
                   ("CategoryDrumCurrent", "Drum Current", 1),
                   ("CategoryPluginCurrent", "Plug Current", 2)]


def voice_header_templates():
    """Name, number and category of a normal, drum and plug-in voice."""
    hdr = []
    for nm, na, ca in zip(("LibHdrNormal", "LibHdrDrum", "LibHdrPlugin"),
                          NAME_ADRS, CATE_ADRS):
        hdr.append((nm, ["1,3,0,%s,000000,10,0,Name" % na,
                         "0,0,0,000000,000000,1,3,Number",
                         "0,3,0,%s,000000,1,%d,Category" % (
                             ca, S("VoiceCategory"))]))
    return hdr


def write_voice(path):
    ini = Ini("RX1/RX2 voice map: normal, drum and plug-in voices")
    write_header_templates(ini, voice_header_templates())
    write_midi(ini)

    ini.section("common_info")
    ini.item("edit_mode", 1)
    ini.item("voice_mode", 0)
    ini.item("part_mode", 0)
    ini.item("preset_mode", 1)

    write_name_rules(ini)

    blocks = voice_blocks()
    for b in blocks:
        check_block(b)
    ini.name_list("block_list", [b.section for b in blocks])
    for b in blocks:
        write_block(ini, b)
    write_empty_links(ini)

    ini.name_list("bank_block_adrs_list", [l[0] for l in LAYOUTS])
    for name, rows in LAYOUTS:
        ini.section(name)
        ini.rows(["0,%s" % a for a in rows])

    secs = ["Category%d" % i for i in range(len(VOICE_CATEGORIES))]
    ini.name_list("voice_memory_category", secs)
    for i, (nm, num, t, edit, preset, mid) in enumerate(VOICE_CATEGORIES):
        c = dict(name=nm, name_adrs=NAME_ADRS[t], cate_adrs=CATE_ADRS[t],
                 kind=t, num=num, template=t, edit=edit, preset=preset,
                 blocks=CATEGORY_BLOCKS[t])
        if i < 3:
            c["bulk_out"] = i
        write_voice_category(ini, secs[i], c)
    ini.section("voice_memory_template")
    ini.item("size", 0)

    # Bulk tables.  Voice v of a category is requested, and framed, at
    # 0E <category byte> v; its footer is 0F <category byte> v.
    ini.section("header")
    rows = []
    for i, (nm, num, t, edit, preset, mid) in enumerate(VOICE_CATEGORIES):
        lo, hi = adr(0x0E, mid, 0), adr(0x0E, mid, num - 1)
        rows.append("0,%s,%s,%s,2,%d" % (lo, lo, hi, i))
    ini.rows(rows)
    ini.section("hooter")
    ini.rows([",".join([r.split(",")[0]] + [footer(x) for x in
                                             r.split(",")[1:4]] +
                       r.split(",")[4:]) for r in rows])

    user = VOICE_CATEGORIES[:3]
    req_names = [nm.replace("Norm", "Normal") for nm, *_ in user] + \
        ["Normal User 1 + 2 + Drum User"]
    ini.section("bulk_req_list")
    ini.item("time_out", 4000)
    ini.item("ReqWaitTime", 10)
    ini.rows(["ReqNormalUser1", "ReqNormalUser2", "ReqDrumUser", "ReqAllUser"])

    def req_rows(cats):
        return ["0,%s,000000,%s,1" % (adr(0x0E, VOICE_CATEGORIES[c][5], 0),
                                      adr(0, 0, VOICE_CATEGORIES[c][1] - 1))
                for c in cats]
    for sec, nm, cats in (("ReqNormalUser1", req_names[0], [0]),
                          ("ReqNormalUser2", req_names[1], [1]),
                          ("ReqDrumUser", req_names[2], [2]),
                          ("ReqAllUser", req_names[3], [0, 1, 2])):
        ini.section(sec)
        ini.item("name", nm)
        ini.rows(req_rows(cats))
    ini.section("bulk_out_list")
    ini.rows(["%s,1,0" % req_names[0], "%s,1,1" % req_names[1],
              "%s,1,2" % req_names[2], "%s,3,0,1,2" % req_names[3]])
    ini.name_list("bulk_out_item_list", ["OutNormalUser1", "OutNormalUser2",
                                         "OutDrumUser"])
    for i, sec in enumerate(("OutNormalUser1", "OutNormalUser2",
                             "OutDrumUser")):
        nm, num, t, edit, preset, mid = VOICE_CATEGORIES[i]
        write_bulk_item(ini, sec, (adr(0x0E, mid, 0), adr(0x0E, mid, num - 1)),
                        LAYOUTS[t][1], cate=i)
    ini.name_list("bulk_out_current_list", ["CurNormal", "CurDrum",
                                            "CurPlugin"])
    for t, sec in enumerate(("CurNormal", "CurDrum", "CurPlugin")):
        write_bulk_item(ini, sec, (EDIT_BULK[t], EDIT_BULK[t]), LAYOUTS[t][1])
    ini.name_list("EditBuffSelPrmChngList", ["SelVoice"])
    ini.item("mode", 2)
    ini.section("SelVoice")
    ini.item("waitTime", 0)
    ini.rows(["0,000000,1,7F"])
    # Every transmit item is framed as a whole by its storage dumps
    # 0E 7E i / 0F 7E i; row 0's frame also opens and closes a grouped
    # transmission of several items (total recall's banks).
    ini.section("multiple_bulk_control")
    ini.item("WaitTime", 100)
    for i in range(len(req_names)):
        h = adr(0x0E, 0x7E, i)
        ini.item("header%d" % i, "0,%s,%s,%s,2" % (h, h, h))
        f = footer(h)
        ini.item("footer%d" % i, "0,%s,%s,%s,2" % (f, f, f))
    ini.section("preset_info")
    ini.item("preset_file", "RX1_2PRESETS")
    ini.item("explanation_no", 0)
    ini.section("preset_bulk_req_list")
    ini.item("time_out", 4000)
    ini.item("ReqWaitTime", 10)
    ini.rows(["ReqPreset"])
    ini.section("ReqPreset")
    ini.item("name", "Preset Voices")
    ini.rows(req_rows(range(6, len(VOICE_CATEGORIES))))

    # Library file: the chunk container started from its template.
    ini.section("libraryfile_Com")
    ini.item("file_extension", "xjf")
    ini.item("file_filter_w", "Voice Library (*.xjf)")
    ini.item("file_filter_r", "Voice Library (*.xjf *.xjb *.xjd *.xjg)")
    ini.item("fileSize", VOICE_IMAGE_SIZE)
    ini.item("ex_extensions_size", 3)
    ini.item("0", "xjb")
    ini.item("1", "xjd")
    ini.item("2", "xjg")
    ini.item("fileFormat", "DRVX")
    ini.section("DRVX_Format")
    ini.item("DataFile", TEMPLATE_FILE)
    ini.item("DuplicateFile", DUPLICATE_FILE)
    ini.item("FileHeaderSize", DRVX_FILE_HEADER_SIZE)
    ini.item("ChunkInformationSize", DRVX_CATALOGUE_SIZE)
    ini.section("DRVX_CHUNK_INFO")
    ini.item("root", "LIST,ROOT,%d" % ROOT_DATA_OFFSET)
    ini.rows(["NNAM,NDAT", "DNAM,DDAT", "PNAM,PDAT"])
    ini.section("DRVX_DATA_INFO")
    ini.rows(["%d,%d" % (c, f) for c, f in DRVX_DATA])
    write(path, ini.text())
    return blocks


# ---------------------------------------------------------------------------
# Voice library image (chunk container template)
# ---------------------------------------------------------------------------

VOICE_IMAGE_SIZE = 522624
TEMPLATE_FILE = "RX1_2VOICE.xjt"
DUPLICATE_FILE = "RX1_2VOICE.xji"
DRVX_FILE_HEADER_SIZE = 127      # the catalogue's first entry is at 128
DRVX_CATALOGUE_SIZE = 449        # entries from 128 up to 575
ROOT_DATA_OFFSET = 4
# (chunk number, first entry) per library category
DRVX_DATA = [(0, 0), (0, 128), (1, 0), (2, 0), (2, 64), (2, 128)]

XJF_HEADER = (b"A0745 QRAN TOVELVer 01.00" + b" " * 7 + b"\xff" * 16 +
              b"DRVX" + b"\xff" * 76)
assert len(XJF_HEADER) == 128

# catalogue name -> offset of the chunk header
CHUNKS = [("NNAM", 576), ("DNAM", 8800), ("PNAM", 9856), ("ROOT", 16032),
          ("NDAT", 31488), ("DDAT", 285472), ("PDAT", 448832),
          ("FEND", 522592)]
# (data chunk, first voice data byte, record size, voices)
DATA_REGIONS = {"NDAT": (39712, 960, 256), "DDAT": (286528, 5072, 32),
                "PDAT": (455008, 352, 192)}
NAME_REGIONS = {"NNAM": 256, "DNAM": 32, "PNAM": 192}


def build_template():
    img = bytearray(VOICE_IMAGE_SIZE)
    img[0:128] = XJF_HEADER
    p = DRVX_FILE_HEADER_SIZE + 1
    for name, off in CHUNKS:
        img[p:p + 8] = name.encode("ascii") + struct.pack(">I", off)
        p += 8
    while p + 8 <= DRVX_FILE_HEADER_SIZE + DRVX_CATALOGUE_SIZE + 1:
        img[p:p + 8] = b"\0\0\0\0\xff\xff\xff\xff"
        p += 8
    ends = [o for _, o in CHUNKS[1:]] + [VOICE_IMAGE_SIZE]
    for (name, off), end in zip(CHUNKS, ends):
        img[off:off + 4] = name.encode("ascii")
        img[off + 4:off + 8] = struct.pack(">I", end - off)
    for name, (first, rec, count) in DATA_REGIONS.items():
        off = dict(CHUNKS)[name]
        for v in range(count):
            r = off + 32 + 32 * v
            img[r:r + 4] = struct.pack(">I", v)
            img[r + 8:r + 12] = struct.pack(">I", first + rec * v - off)
            img[r + 12:r + 16] = struct.pack(">I", rec)
    for name, count in NAME_REGIONS.items():
        off = dict(CHUNKS)[name]
        for v in range(count):
            r = off + 32 + 32 * v
            img[r:r + 10] = b"Init Voice"
    return bytes(img)


# ---------------------------------------------------------------------------
# Remote surface: the panel's template and the select tables of parts.ini
# ---------------------------------------------------------------------------
#
# The template tells the remote surface everything about the panel: the note
# of each of its 61 keys, the channels of its nine faders, its eight encoders,
# the display fields, and the pages the display shows (a tree of windows with
# the parameters each page puts under the encoders).  Its reader wants "Size"
# (capital S) before every list and repeats item keys inside a section: the
# second list of a section counts its items from "0" again.

REMOTE_TEMPLATE = "RX1_2REMOTE.tpr"
REMOTE_TYPE = "9KQ"
KEY_COUNT = 61
FIRST_KEY_NOTE = 0x18          # key position p sends note 0x18 + p
PAGE_KEYS = {"mix": 27, "common": 28, "effect": 29}
MODE_KEY = 41                  # the editor's mode key
LCD_FIELDS = 8                 # 7 characters each on a 55-character line
LCD_UPPER, LCD_LOWER = 0x00, 0x40
DISPLAY_TIME_MS = 1500


def key_note(position):
    return FIRST_KEY_NOTE + position


class Template(Ini):
    """A remote template: lists counted by "Size", keys that repeat."""

    REPEATED_SECTIONS = ("DispModeValue", "DispModeName")

    def section(self, name):
        if name in self.REPEATED_SECTIONS:
            self.lines.append("")
            self.lines.append("[" + name + "]")
            return
        Ini.section(self, name)

    def rows(self, rows, size_key="Size"):
        self.item(size_key, len(rows))
        for i, r in enumerate(rows):
            self.item(str(i), r)


def led_line(position, on):
    return "3,90%02X%02X" % (key_note(position), 0x7F if on else 0)


# Display styles and bit masks of the template (indexes into their lists).
REMOTE_STYLES = [
    ("OnOffStyle", [(0, "Off"), (1, "On")]),
    ("PartModeStyle", [(0, "Mono"), (1, "Poly")]),
]
ST_ONOFF, ST_MODE = range(2)
REMOTE_BIT_MASKS = [(1, "02")]          # receive switch 1: the arpeggio bit
BM_ARP = 0

# Special kinds of a field (high 16 bits of its kind word).
K_SELECT, K_INSERT_QL, K_VOICE, K_BANK = 17, 37, 33, 34


def kind(special, index=0):
    return "%X" % ((special << 16) | index)


def param_line(row, toggle, field, width, address, knd="0", mask=-1,
               style=-1, fixed=None):
    line = "%d,%d,%d,%d,%s,%s,%d,%d,%d" % (row, toggle, field, width, address,
                                          knd, mask, style,
                                          1 if fixed else 0)
    return line + ("," + fixed if fixed else "")


def part_pages(p):
    """The pages of part p: (window name, upper-line text, params)."""
    pp = lambda low: adr(0x37, p, low)
    n = p + 1
    return [
        ("Part%dMix" % n, "PART %d MIX" % n, [
            param_line(0, 0, 0, 1, pp(0x0D), fixed="Volume"),
            param_line(1, 0, 1, 1, pp(0x0E), fixed="Pan"),
            param_line(2, 0, 2, 1, pp(0x12), fixed="RevSnd"),
            param_line(3, 0, 3, 1, pp(0x13), fixed="ChoSnd"),
            param_line(4, 1, 4, 1, adr(0x36, 0, 0x60), kind(K_INSERT_QL, p),
                       style=ST_ONOFF, fixed="InsSw"),
            param_line(5, 1, 5, 1, pp(0x1F), mask=BM_ARP, style=ST_ONOFF,
                       fixed="ArpSw"),
            param_line(6, 1, 6, 1, pp(0x04), style=ST_MODE, fixed="Mode"),
            param_line(7, 0, 7, 1, pp(0x16), fixed="NtShft")]),
        ("Part%dVoice" % n, "PART %d VOICE" % n, [
            param_line(0, 0, 0, 2, pp(0x00), kind(K_VOICE), fixed="Voice"),
            param_line(1, 0, 2, 2, pp(0x00), kind(K_BANK), fixed="Bank"),
            param_line(2, 0, 4, 1, pp(0x03), kind(K_SELECT, 7), fixed="RcvCh"),
            param_line(3, 1, 5, 1, pp(0x1A), style=ST_ONOFF, fixed="Porta"),
            param_line(4, 0, 6, 1, pp(0x1B), fixed="PTime"),
            param_line(5, 0, 7, 1, pp(0x10), fixed="Detune")]),
        ("Part%dFilter" % n, "PART %d FILTER" % n, [
            param_line(0, 0, 0, 1, pp(0x17)),
            param_line(1, 0, 1, 1, pp(0x18)),
            param_line(2, 0, 2, 1, pp(0x28), fixed="FEG A"),
            param_line(3, 0, 3, 1, pp(0x29), fixed="FEG D1"),
            param_line(4, 0, 4, 1, pp(0x2A), fixed="FEG D2"),
            param_line(5, 0, 5, 1, pp(0x2B), fixed="FEG R"),
            param_line(6, 0, 6, 1, pp(0x2C), fixed="FEG Dp")]),
        ("Part%dEG" % n, "PART %d AMP EG" % n, [
            param_line(0, 0, 0, 1, pp(0x23)),
            param_line(1, 0, 1, 1, pp(0x2D)),
            param_line(2, 0, 2, 1, pp(0x25)),
            param_line(3, 0, 3, 1, pp(0x26)),
            param_line(4, 0, 4, 1, pp(0x0B), fixed="VelDep"),
            param_line(5, 0, 5, 1, pp(0x0C), fixed="VelOfs")]),
        ("Part%dEQ" % n, "PART %d EQ" % n, [
            param_line(0, 0, 0, 1, pp(0x2E), fixed="LoFreq"),
            param_line(1, 0, 1, 1, pp(0x30), fixed="LoGain"),
            param_line(2, 0, 2, 1, pp(0x32), fixed="MdFreq"),
            param_line(3, 0, 3, 1, pp(0x34), fixed="MdGain"),
            param_line(4, 0, 4, 1, pp(0x36), fixed="HiFreq"),
            param_line(5, 0, 5, 1, pp(0x38), fixed="HiGain")]),
    ]


COMMON_PAGES = [
    ("ComArp", "COMMON ARPEGGIO", [
        param_line(0, 1, 0, 1, adr(0x36, 0, 22), style=ST_ONOFF,
                   fixed="ArpSw"),
        param_line(1, 0, 1, 2, adr(0x36, 0, 20), kind(K_SELECT, 4),
                   fixed="Type"),
        param_line(2, 0, 3, 1, adr(0x36, 0, 23), fixed="Hold"),
        param_line(3, 0, 4, 1, adr(0x36, 0, 24), fixed="Unit"),
        param_line(4, 0, 5, 1, adr(0x36, 0, 25), kind(K_SELECT, 6),
                   fixed="NoteLo"),
        param_line(5, 0, 6, 1, adr(0x36, 0, 26), kind(K_SELECT, 6),
                   fixed="NoteHi"),
        param_line(6, 0, 7, 1, adr(0x36, 0, 18), fixed="OutCh")]),
    ("ComCtrl", "COMMON CONTROL", [
        param_line(0, 0, 0, 1, adr(0x36, 0, 62)),
        param_line(1, 0, 1, 1, adr(0x36, 0, 63)),
        param_line(2, 0, 2, 1, adr(0x36, 0, 69)),
        param_line(3, 0, 3, 1, adr(0x36, 0, 70)),
        param_line(4, 0, 4, 1, adr(0x36, 0, 88), kind(K_SELECT, 8),
                   fixed="As1 CC"),
        param_line(5, 0, 5, 1, adr(0x36, 0, 89), kind(K_SELECT, 8),
                   fixed="As2 CC"),
        param_line(6, 0, 6, 1, adr(0x36, 0, 0x0B), fixed="Tempo")]),
    ("ComRevCho", "REVERB CHORUS", [
        param_line(0, 0, 0, 2, adr(0x36, 1, 0), kind(K_SELECT, 0),
                   fixed="RevTyp"),
        param_line(2, 0, 2, 1, adr(0x36, 1, 34), fixed="RevRtn"),
        param_line(3, 0, 3, 1, adr(0x36, 1, 35), fixed="RevPan"),
        param_line(4, 0, 4, 2, adr(0x36, 2, 0), kind(K_SELECT, 1),
                   fixed="ChoTyp"),
        param_line(6, 0, 6, 1, adr(0x36, 2, 34), fixed="ChoRtn"),
        param_line(7, 0, 7, 1, adr(0x36, 2, 36), fixed="ChoRev")]),
    ("ComIns", "INSERTION MASTER", [
        param_line(0, 0, 0, 2, adr(0x36, 3, 0), kind(K_SELECT, 2),
                   fixed="InsA"),
        param_line(2, 0, 2, 2, adr(0x36, 4, 0), kind(K_SELECT, 2),
                   fixed="InsB"),
        param_line(4, 0, 4, 2, adr(0x36, 0x11, 0), kind(K_SELECT, 3),
                   fixed="MEF"),
        param_line(6, 0, 6, 1, adr(0, 0, 0), fixed="Master")]),
]

# Part mixer pages: (window name, parameter low byte, toggle, style).
MIXER_PAGES = [("MixPan", 0x0E, 0, -1), ("MixMode", 0x04, 1, ST_MODE),
               ("MixReverb", 0x12, 0, -1), ("MixChorus", 0x13, 0, -1)]


def part_label(p):
    return "Part%2d" % (p + 1)


def write_mixer_window(t, name, low, toggle, style):
    t.section(name)
    t.item("MidiFormat", 0)
    t.item("SendMsg1Size", 1)
    t.item("0", led_line(PAGE_KEYS["mix"], True))
    t.item("SendMsg2Size", 1)
    t.item("0", led_line(PAGE_KEYS["mix"], False))
    consts = ["%d,%d,%s" % (p // 8, p % 8, part_label(p)) for p in range(16)]
    values = ["%d,%d,%d,%d,1,%s,0,-1,%d,1" % (p // 8, p % 8, toggle, p % 8,
                                              adr(0x37, p, low), style)
              for p in range(16)]
    voices = ["%d,%d,0,%d,1,%s,%s,-1,-1,1" % (p // 8, p % 8, p % 8,
                                             adr(0x37, p, 0), kind(K_VOICE))
              for p in range(16)]
    for sub, lower in (("DispModeValue", values), ("DispModeName", voices)):
        t.section(sub)
        t.rows(consts, "ConstantSize")
        t.rows(lower, "VariableSize")


def write_edit_window(t, name, upper, params, led=None):
    t.section(name)
    t.item("MidiFormat", 0)
    if led is None:
        t.item("SendMsg1Size", 0)
        t.item("SendMsg2Size", 0)
    else:
        t.item("SendMsg1Size", 1)
        t.item("0", led_line(led, True))
        t.item("SendMsg2Size", 1)
        t.item("0", led_line(led, False))
    t.item("ConstantStr", "0,%s" % upper)
    t.rows(params, "ParamSize")


def write_remote_template(path):
    t = Template("Remote template of the RX1/RX2 panel (remote type %s)"
                 % REMOTE_TYPE)
    t.section("Support")
    t.rows([REMOTE_TYPE])

    t.section("InitItem")
    t.item("Standalone", "InitStandalone")
    t.section("InitStandalone")
    t.rows(["8,F043103E0E6101F7", led_line(MODE_KEY, True)])

    t.section("KeyIDList")
    t.rows(["%X" % key_note(p) for p in range(KEY_COUNT)])
    t.section("FaderIDList")
    t.rows(["%X" % (0xE0 + c) for c in range(9)])
    t.section("EncoderIDList")
    t.rows(["%X" % e for e in range(8)])
    t.section("BankGroup")
    t.item("Size", 2)
    t.section("LcdAddrStruct")
    t.rows(["%02X,%02X" % (LCD_UPPER + 7 * f, LCD_LOWER + 7 * f)
            for f in range(LCD_FIELDS)])

    # Forms: 0 the part mixer, 1 the part pages, 2 the common pages; the
    # display keeps the page last used in each of them.
    t.section("WindowFormat")
    t.rows(["0", "1", "1"])
    t.section("FaderMasterValueDisplay")
    t.item("MidiFormat", 0)
    t.rows([adr(0, 0, 0)])
    t.section("FaderValueDisplay")
    t.item("MidiFormat", 0)
    t.rows(["%s,%s" % (adr(0x37, p, 0x0D), adr(0x37, p + 8, 0x0D))
            for p in range(8)])

    parts = [part_pages(p) for p in range(16)]
    windows = ["0,%s" % m[0] for m in MIXER_PAGES]
    windows += ["2,%s" % c[0] for c in COMMON_PAGES]
    for pages in parts:
        windows += ["1,%s" % pg[0] for pg in pages]
    t.section("WindowList")
    t.rows(windows)

    # Top windows: guiWindow, tree, form, page-kind LED, part, bank.  With
    # the page-kind LED off every selection shows the mixer; lit, a part
    # shows its own pages and the master the common pages.
    tops = ["0,MixerTree,0,0,-1,-1", "17,CommonTree,2,1,8,-1"]
    tops += ["%d,Part%dTree,1,1,%d,%d" % (p + 1, p + 1, p % 8, p // 8)
             for p in range(16)]
    t.section("WindowTreeList")
    t.rows(tops)
    t.section("MixerTree")
    t.rows(["MixerPart", "MixerSend"])
    t.section("MixerPart")
    t.rows([MIXER_PAGES[0][0], MIXER_PAGES[1][0]])
    t.section("MixerSend")
    t.rows([MIXER_PAGES[2][0], MIXER_PAGES[3][0]])
    t.section("CommonTree")
    t.rows(["CommonMain", "CommonEffect"])
    t.section("CommonMain")
    t.rows([COMMON_PAGES[0][0], COMMON_PAGES[1][0]])
    t.section("CommonEffect")
    t.rows([COMMON_PAGES[2][0], COMMON_PAGES[3][0]])
    for p, pages in enumerate(parts):
        n = p + 1
        t.section("Part%dTree" % n)
        t.rows(["Part%dMain" % n, "Part%dTone" % n])
        t.section("Part%dMain" % n)
        t.rows([pages[0][0], pages[1][0]])
        # the page-jump modifier leads straight to the EQ page
        t.section("Part%dTone" % n)
        t.item("DispShiftNum", 2)
        t.rows([pages[2][0], pages[3][0], pages[4][0]])

    for name, low, toggle, style in MIXER_PAGES:
        write_mixer_window(t, name, low, toggle, style)
    for name, upper, params in COMMON_PAGES:
        write_edit_window(t, name, upper, params, PAGE_KEYS["common"])
    for pages in parts:
        for name, upper, params in pages:
            write_edit_window(t, name, upper, params)

    t.section("DisplayTime")
    t.item("Time", DISPLAY_TIME_MS)
    # mode (-1 any), key, key to hold (-1 none), route
    t.section("KeyOnJump")
    t.rows(["-1,%d,-1,0-0-0" % PAGE_KEYS["mix"],
            "-1,%d,-1,1-0-0" % PAGE_KEYS["common"],
            "-1,%d,-1,1-1-0" % PAGE_KEYS["effect"],
            "-1,%d,44,1-1-1" % PAGE_KEYS["effect"]])
    t.section("KnobCombination")
    t.rows(["%d,%d" % (18 + e, e) for e in range(8)])
    t.section("InvalidChar")
    t.rows(["1,---"])
    t.section("InitDispWindowTree")
    t.rows(["0-0-0"])

    t.section("DispStyleList")
    t.rows([s[0] for s in REMOTE_STYLES])
    for name, entries in REMOTE_STYLES:
        t.section(name)
        t.item("ParamSize", 1)
        t.rows(["%d,%s" % e for e in entries])
    t.section("BitMaskPattern")
    t.rows(["%d,%s" % m for m in REMOTE_BIT_MASKS])
    write(path, t.text())


def _type_groups(types):
    """Effect types in runs of consecutive values of one family, in value
    order: (name, lo, hi).  A surface field steps value by value inside a
    category, so a category holds no value without a type."""
    groups = []
    for value, name, _set in sorted(types):
        base = name.rstrip("0123456789 ") or name
        if groups and groups[-1][2] + 1 == value and groups[-1][0] == base:
            groups[-1][2] = value
        else:
            groups.append([base, value, value])
    return [tuple(g) for g in groups]


def param_select_types():
    """The nine select types of the surface: categories a field steps
    through (name, short name, min, max, string table).  A field steps
    through them whatever its parameter's own range, so a template gives a
    type only to parameters whose range the categories keep to."""
    tables = []
    for table, types in (("RevType", EFFECT_TYPES), ("ChoType", EFFECT_TYPES),
                         ("InsType", EFFECT_TYPES), ("MefType", MEF_TYPES)):
        tables.append([("%s:" % n, "%s:" % n.replace(" ", "")[:3], lo, hi,
                        TABLE_INDEX[table])
                       for n, lo, hi in _type_groups(types)])
    arp = TABLE_INDEX["ArpType"]
    tables.append([("Preset:", "P:", 0, ARP_LAST_PRESET, arp),
                   ("User:", "U:", ARP_USER_FIRST,
                    ARP_USER_FIRST + ARP_USER_COUNT - 1, arp),
                   ("No Type", "-", ARP_NO_TYPE, ARP_NO_TYPE, arp)])
    freq = TABLE_INDEX["EffFreq"]
    tables.append([("Low:", "L:", 0, 16, freq), ("Mid:", "M:", 17, 40, freq),
                   ("High:", "H:", 41, len(EFF_FREQ) - 1, freq)])
    note = TABLE_INDEX["NoteName"]
    tables.append([("Oct%d:" % (o - 2), "%d:" % (o - 2), 12 * o,
                    min(12 * o + 11, 127), note) for o in range(11)])
    ch = TABLE_INDEX["MidiCh"]
    tables.append([("Channel ", "Ch", 0, 15, ch), ("Off:", "", 16, 16, ch)])
    cc = TABLE_INDEX["CtrlNo"]
    tables.append([("Off:", "", 0, 0, cc), ("CC ", "", 1, 95, cc),
                   ("Ctrl:", "", 96, 97, cc)])
    assert len(tables) == 9
    return tables


def write_param_select_types(ini):
    for t, cats in enumerate(param_select_types()):
        ini.section("ParamSelectType%d" % (t + 1))
        ini.item("CategoryNum", len(cats))
        for i, (name, short, lo, hi, table) in enumerate(cats):
            short = short or name.strip()[:2]
            assert lo <= hi and len(name) <= 49 and len(short) <= 29
            ini.item(str(i + 1), "%s,%s,%d,%d,%d" % (name, short, lo, hi,
                                                     table))


# ---------------------------------------------------------------------------
# Other files
# ---------------------------------------------------------------------------

def write_parts(path):
    ini = Ini("Voice banks: kind, long name, short name, table id, "
              "bank select MSB and LSB")
    ini.section("VoiceSelectType0")
    ini.item("CategoryNum", len(BANKS))
    for i, b in enumerate(BANKS):
        long_name = VOICE_CATEGORIES[b["cate"]][0]
        ini.item(str(i + 1), "1,%s,%s,%d,%d,%d" % (long_name, b["short"],
                                                  b["cate"], b["msb"],
                                                  b["lsb"]))
    write_param_select_types(ini)
    write(path, ini.text())


def write_preset_bank_info(path):
    ini = Ini("Stored voice of each bank select and program by category")
    for c, (nm, num, *_r) in enumerate(VOICE_CATEGORIES):
        bank = [b for b in BANKS if b["cate"] == c][0]
        ini.section("CategoryNo%d" % c)
        ini.item("VoiceNum", num)
        for v in range(num):
            ini.item("Voice%d" % v, "%02X,%02X,%02X" % (bank["msb"],
                                                       bank["lsb"], v))
    write(path, ini.text())


BOARD = dict(name="PB-WV1 Wave Board", msb=100, lsb=0, product=20,
             voice_file="PBWV1.vcl")
BOARD_WAVES = ["Saw", "Square", "Pulse 25", "Pulse 12", "Triangle", "Sine",
               "Noise", "Sync Saw", "Ring Mod", "Formant"]


def write_board(path, voice_path):
    ini = Ini("Plug-in board PB-WV1: an oscillator board for one part")
    ini.section("PlugInBorad")
    ini.item("Name", BOARD["name"])
    ini.item("MSB", BOARD["msb"])
    ini.item("LSB", BOARD["lsb"])
    ini.item("ProductNo", BOARD["product"])
    ini.item("VoiceFile", BOARD["voice_file"])
    names = ["Osc 1 Wave", "Osc 2 Wave", "Osc Mix", "Osc 2 Detune",
             "Filter Type", "Filter Cutoff", "Filter Resonance",
             "Filter EG Depth", "Amp Attack", "Amp Decay", "Amp Sustain",
             "Amp Release", "LFO Wave", "LFO Speed", "LFO Pitch Depth",
             "LFO Filter Depth"]
    disps = [500, 500, 8, 8, 501, 8, 8, 8, 8, 8, 8, 8, 502, 8, 8, 8]
    b = board_part_block(names, disps)
    # table-shown parameters start at the table's first entry
    for p, top in ((0, len(BOARD_WAVES) - 1), (1, len(BOARD_WAVES) - 1),
                   (4, 3), (12, 3)):
        b.params[p].init, b.params[p].mx = [0], [top]
    check_block(b)
    ini.name_list("block_list", [b.section])
    write_block(ini, b)
    tables = [("BoardWave", [("%02X" % i, w) for i, w in
                             enumerate(BOARD_WAVES)]),
              ("BoardFilter", [("00", "LPF 24dB"), ("01", "LPF 12dB"),
                               ("02", "HPF"), ("03", "BPF")]),
              ("BoardLfoWave", [("00", "Triangle"), ("01", "Saw"),
                                ("02", "Square"), ("03", "S/H")])]
    ini.name_list("DispStyleList", [t[0] for t in tables])
    for name, entries in tables:
        ini.section(name)
        ini.item("szPrm", 1)
        ini.rows(["%s,%s" % e for e in entries])
    ini.section("AssignStyleList")
    ini.rows(["0,3,0"])
    ini.name_list("AssignStyleDataList", ["BoardFilterCode"])
    ini.section("BoardFilterCode")
    ini.item("prmSize", 1)
    ini.rows(["00", "10", "20", "30"])
    write(path, ini.text())

    v = Ini("Voice list of the PB-WV1 board: bank MSB 100, LSB 0 and 1")
    v.section("vce_list")
    v.rows(["%d,WaveBank" % BOARD["msb"]])
    v.section("WaveBank")
    v.item("type", 0)
    v.rows(["0,63,WaveLow", "64,127,WaveHigh"])
    groups = ["Lead", "Bass", "Pad", "Brass", "Keys", "Pluck", "Sweep", "FX"]
    for sec, first in (("WaveLow", 0), ("WaveHigh", 64)):
        v.section(sec)
        v.item("type", 2)
        rows = []
        for p in range(first, first + 64):
            for lsb in (0, 1):
                g = groups[(p // 8) % len(groups)]
                rows.append("%d,%d,%s %s %d" % (p, lsb, "WV" if lsb == 0
                                                else "WX", g, p % 8 + 1))
        v.rows(rows)
    write(voice_path, v.text())


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "data"))
    args = ap.parse_args()
    root = os.path.join(args.out, "VOZIVUDI", "RX1_2")
    write_multi(os.path.join(root, "MERX1_2.tpm"))
    voice_dir = os.path.join(root, "RX1_2(Voice)")
    write_voice(os.path.join(voice_dir, "VERX1_2.tpm"))
    write(os.path.join(voice_dir, TEMPLATE_FILE), build_template())
    write(os.path.join(voice_dir, DUPLICATE_FILE), XJF_HEADER)
    write_parts(os.path.join(root, "parts.ini"))
    write_remote_template(os.path.join(root, REMOTE_TEMPLATE))
    write_preset_bank_info(os.path.join(root, "PresetBankInfo.ini"))
    write_board(os.path.join(root, "PlugIn", "PBWV1.tpm"),
                os.path.join(root, "PlugIn", BOARD["voice_file"]))
    link = os.path.join(args.out, "VOZivudi")
    if not os.path.lexists(link):
        os.symlink("VOZIVUDI", link)
    return 0


if __name__ == "__main__":
    sys.exit(main())
