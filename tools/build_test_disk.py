#!/usr/bin/env python3
"""Builds DOS-layout hard-disk images for Zelvorin's tests from a small JSON description.

Usage
  build_test_disk.py DESCRIPTION.json OUTPUT.img [--ntfs-fill PATH] [--check]
                     [--layout-json FILE] [--layout-txt FILE]
      A DOS disk as the description says. DESCRIPTION.json may be "-" (standard input).
      NTFS partitions with items need the ntfs-fill program (--ntfs-fill, or the
      environment variable ZELVORIN_NTFS_FILL). --check runs fsck.fat -n / ntfsfix -n on
      every formatted partition and fails the build if one is not clean.
  build_test_disk.py --blank CYLINDERS OUTPUT.img [--heads H] [--sectors S]
      A disk of zeros.
  build_test_disk.py --backup-of DOS.img --cylinders N OUTPUT.img [--heads H] [--sectors S]
                     [--layout-json FILE] [--layout-txt FILE]
      A BACKUP disk as the setup program leaves one: sector 0 zero, sector 1 a copy of the
      DOS disk's sector 0 with byte 505 = 0 and bytes 506..509 = the DOS disk's serial,
      most significant byte first.

Disk layout (sector size 512, geometry H heads x S sectors per track, C cylinders)
  Sector 0 is the MBR (disk signature at 440, 0x55 0xAA at 510). Entry 1 is the primary
  partition, starting at sector S (the second track) and ending on a cylinder boundary.
  Entry 2, when there are logical drives, is the extended partition (type 5) that starts
  right after the primary and covers all logical drives. Each logical drive's region is
  whole cylinders: its EBR, then S-1 unused sectors, then the partition (relative start S).
  EBR entry 1 is the logical partition, entry 2 the link to the next EBR (type 5, start
  relative to the extended partition), zero in the last EBR. Every entry's end CHS is
  (last cylinder, H-1, S); cylinders above 1023 are given as 1023.

Disk layout made by a partitioning tool ("partitioning": "sfdisk" or "fdisk")
  The tables are written by the tool, not by this script: sfdisk with its defaults (the
  first partition at 1 MiB, every partition and extended boot record on 1 MiB boundaries,
  cylinder-head-sector fields for its own 255 x 63 geometry), or fdisk in DOS-compatible mode
  with the description's heads and sectors per track (as older partitioners and Windows
  write the fields: a partition may start anywhere, e.g. sector 128 of 32 heads x 63 sectors;
  the primary partition only). Partitions give "sectors" (their size) instead of "cylinders",
  and may give "start" (an absolute sector; sfdisk and fdisk otherwise choose it). The layout
  is read back from the tables the tool wrote; the file systems are then made for it
  (mkfs.fat -h and mkntfs -p with the partition's first sector, -g / -H -S with the
  description's geometry).

Description
  {
    "cylinders": 60,                 disk size in cylinders (required)
    "extra_sectors": 1000,           sectors behind the last whole cylinder (default 0):
                                     a disk whose size is not a whole number of cylinders
    "partitioning": "tracks",        "tracks" (default, the layout above), "sfdisk", "fdisk"
    "heads": 16,                     default 16 (1..255)
    "sectors_per_track": 63,         default 63 (1..63)
    "disk_signature": "5A454C56",    4 bytes at MBR offset 440, hex
    "partitions": [                  the first is the primary partition, the others are
                                     the logical drives, in chain order
      {
        "fs": "fat16",               "fat16", "ntfs" or "none" (left as zeros, see "patch")
        "sectors": 65536,            size of the partition (sfdisk and fdisk layouts);
                                     "rest" for the last one of an sfdisk layout: sfdisk
                                     fills the disk to its last sector
        "start": 2048,               its first sector (sfdisk and fdisk layouts; optional)
        "cylinders": 16,             size of the partition's region in whole cylinders;
                                     the primary's region begins at sector 0, a logical
                                     drive's at its EBR, so a partition has
                                     cylinders x H x S - S sectors
        "type": 6,                   type byte; default 6 for fat16, 7 for ntfs; required
                                     for none (e.g. 1 or 11 to stand for FAT12 or FAT32)
        "boot": true,                active flag, primary only (default true)
        "label": "DRIVE C",          volume label
        "serial": "1A2B-3C4D",       volume serial in hex (dashes ignored): 32 bits for
                                     FAT16 (boot sector offset 39), 64 bits for NTFS
                                     (offset 72, also in the backup boot sector)
        "sectors_per_cluster": 4,    FAT16; default 4, or the nearest size that still
                                     makes a valid FAT16 (4085..65524 clusters)
        "root_entries": 512,         FAT16
        "cluster_size": 4096,        NTFS: 512 to 2 MiB (2097152)
        "root_date": "...",          NTFS: the root folder's times
        "patch": [{"offset": 3, "hex": "4E544653"}],
                                     bytes written at byte offsets of the partition after
                                     it is formatted and filled
        "items": [ ... ]
      }
    ]
  }

Items (folders and files; missing parent folders are made with the default date)
  {
    "path": "My Documents/Annual Report 1998.doc",   "/"-separated, from the root
    "folder": true,                  a folder (default: a file)
    "content": "text",               file data as UTF-8 text, or
    "hex": "00FF10",                 file data as hex, or
    "size": 3000000,                 that many bytes of the test pattern (below);
                                     a file with none of the three is empty
    "date": "1998-03-14 10:22:36",   last-written time, stored as given (no time zone);
                                     default 1998-06-01 12:00:00. FAT keeps even seconds
                                     and dates 1980..2107.
    "created": "...", "accessed": "...",   NTFS only; default: "date"
    "attributes": "RHSA",            read-only, hidden, system, archive; default "A" for
                                     files and "" for folders
    "dos": "ANNUAL~1.DOC",           NTFS only. The 8.3 name. Default: as Windows NT makes
                                     it: an 8.3-valid name is one name in both the WIN32
                                     and DOS name spaces; any other name gets a WIN32 long
                                     name plus a generated DOS name (first six characters,
                                     "~1", "~2", ... as needed in that folder).
                                     false: the long name alone (no DOS name).
    "namespace": "win32",            NTFS, with "dos": false: "win32" (default) or "posix"
    "fragments": 300,                NTFS files only: the file's data is written in that many
                                     pieces with clusters of another (later deleted) file
                                     between them, so its data lies in that many runs; enough
                                     runs carry its run list on into extension records
    "count": 40                      makes 40 items; "{n}" in path and content becomes
                                     1, 2, ... 40
  }
  On FAT, mtools makes the 8.3 names (long names get long-name slots and a "~1" name).

Test pattern
  The data of a file given by "size" is made of 512-byte blocks; block k is the text
  "<path>#<k>\\n" (path as in the description, k in decimal) repeated and cut to 512
  bytes; the last block is cut to the file's size. Every file and every block differs.

Layout outputs
  --layout-txt writes key=value lines (partition numbers from 0, in chain order):
    cylinders, heads, sectors_per_track, total_sectors, disk_serial,
    extended_start, extended_sectors (0 without logical drives), partitions,
    partition.N.table_sector   sector holding the entry (0, or the EBR)
    partition.N.boot_sector    absolute first sector of the partition
    partition.N.total_sectors  sector count of the entry
    partition.N.type, partition.N.fs, partition.N.logical (0/1)
    partition.N.serial         volume serial as written (decimal; 0 for none)
    partition.N.serial32       its low 32 bits
  disk_serial is the serial the backup program derives for the disk (see --backup-of);
  a --backup-of layout also has backup_of_serial. --layout-json writes the same in JSON.

Everything is reproducible: serials, dates and times come from the description, mkfs.fat
runs with --invariant, mkntfs with -T, and mtools with SOURCE_DATE_EPOCH and TZ=UTC0.
Only the Python standard library is used.
"""

import argparse
import calendar
import datetime
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SECTOR = 512
DEFAULT_DATE = "1998-06-01 12:00:00"
DEFAULT_SIGNATURE = "5A454C56"
FAT16_MIN_CLUSTERS = 4085
FAT16_MAX_CLUSTERS = 65524
NTFS_EPOCH_OFFSET = 11644473600  # seconds from 1601-01-01 to 1970-01-01
COPY_CHUNK = 1 << 20

# Characters no long name may hold (FAT and NTFS alike, as Windows refuses them).
FORBIDDEN_NAME_CHARS = set('"*/:<>?\\|\t\n\r')
# Characters allowed in an 8.3 name besides letters and digits.
DOS_NAME_EXTRA = set("!#$%&'()-@^_`{}~")


class BuildError(Exception):
    pass


def fail(message):
    raise BuildError(message)


# ----------------------------------------------------------------------------- helpers

def run(argv, env=None, what=None):
    """Runs a tool; a non-zero exit fails the build with the tool's output."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=full_env, check=False)
    out = proc.stdout.decode("utf-8", "replace")
    if proc.returncode != 0:
        fail("%s failed (exit %d): %s\n%s" % (what or argv[0], proc.returncode,
                                               " ".join(argv), out.strip()))
    return out


def require_tool(name, package):
    if shutil.which(name) is None:
        fail("%s not found (Debian package %s)" % (name, package))


def parse_hex(text, bits, what):
    if isinstance(text, int):
        value = text
    else:
        cleaned = str(text).replace("-", "").replace(" ", "")
        if cleaned.lower().startswith("0x"):
            cleaned = cleaned[2:]
        if not re.fullmatch(r"[0-9A-Fa-f]+", cleaned):
            fail("%s: not a hex number: %r" % (what, text))
        value = int(cleaned, 16)
    if value < 0 or value >= (1 << bits):
        fail("%s: %r does not fit in %d bits" % (what, text, bits))
    return value


def parse_date(text, what):
    m = re.fullmatch(r"(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?",
                     str(text).strip())
    if not m:
        fail("%s: date must be YYYY-MM-DD HH:MM:SS, not %r" % (what, text))
    fields = [int(g) if g else 0 for g in m.groups()]
    try:
        datetime.datetime(*fields)
    except ValueError:
        fail("%s: invalid date %r" % (what, text))
    return calendar.timegm(tuple(fields) + (0, 0, 0))


def pattern_bytes(path, size):
    """The test pattern of a file given by "size" (see the header)."""
    out = bytearray()
    block = 0
    while len(out) < size:
        unit = ("%s#%d\n" % (path, block)).encode("utf-8")
        out += (unit * (SECTOR // len(unit) + 1))[:SECTOR]
        block += 1
    del out[size:]
    return bytes(out)


def is_dos_name(name):
    """True for a valid 8.3 name (in any case)."""
    if name in (".", "..") or not name or name.startswith("."):
        return False
    base, dot, ext = name.rpartition(".")
    if not dot:
        base, ext = name, ""
    if not base or len(base) > 8 or len(ext) > 3 or (dot and not ext):
        return False
    return all(c.isascii() and (c.isalnum() or c in DOS_NAME_EXTRA) for c in base + ext)


def generate_dos_name(name, taken):
    """An 8.3 name for a long name, as Windows NT makes it: letters upper-cased, spaces
    and extra dots dropped, other unsuitable characters turned into "_", the first six
    characters of the base, "~n", and the first three characters of the extension."""
    upper = name.upper()
    if "." in upper.lstrip("."):
        base, ext = upper.rsplit(".", 1)
    else:
        base, ext = upper, ""

    def clean(s):
        out = []
        for c in s:
            if c in " .":
                continue
            out.append(c if c.isascii() and (c.isalnum() or c in DOS_NAME_EXTRA) else "_")
        return "".join(out)

    base, ext = clean(base) or "_", clean(ext)[:3]
    for n in range(1, 1000000):
        tail = "~%d" % n
        candidate = base[:8 - len(tail)] + tail + ("." + ext if ext else "")
        if candidate not in taken:
            return candidate
    fail("no free DOS name for %r" % name)


# ----------------------------------------------------------------------------- description

class Geometry:
    def __init__(self, cylinders, heads, spt, extra=0):
        if not 1 <= heads <= 255:
            fail("heads must be 1..255, not %r" % heads)
        if not 1 <= spt <= 63:
            fail("sectors_per_track must be 1..63, not %r" % spt)
        if cylinders < 1:
            fail("cylinders must be at least 1, not %r" % cylinders)
        self.cylinders, self.heads, self.spt = cylinders, heads, spt
        self.cyl_sectors = heads * spt
        if not 0 <= extra < self.cyl_sectors:
            fail("extra_sectors must be 0..%d (less than a cylinder), not %r" % (self.cyl_sectors - 1, extra))
        self.extra = extra
        self.total_sectors = cylinders * self.cyl_sectors + extra
        if self.total_sectors >= 1 << 32:
            fail("disk too large for 32-bit sector numbers")

    def chs(self, lba):
        """The 3 CHS bytes of a partition entry for an absolute sector."""
        c = lba // self.cyl_sectors
        if c > 1023:
            return bytes([self.heads - 1, (self.spt & 0x3F) | 0xC0, 0xFF])
        h = (lba // self.spt) % self.heads
        s = lba % self.spt + 1
        return bytes([h, (s & 0x3F) | ((c >> 2) & 0xC0), c & 0xFF])


def get_int(obj, key, default, what):
    value = obj.get(key, default)
    if not isinstance(value, int) or isinstance(value, bool):
        fail("%s: %s must be a whole number" % (what, key))
    return value


class Item:
    pass


def expand_items(raw_items, fs, what):
    """Turns the description's items into Item records, parents first."""
    if not isinstance(raw_items, list):
        fail("%s: items must be a list" % what)
    expanded = []
    for raw in raw_items:
        if not isinstance(raw, dict) or "path" not in raw:
            fail("%s: every item needs a path" % what)
        count = raw.get("count", 1)
        if not isinstance(count, int) or count < 1 or count > 100000:
            fail("%s: count must be 1..100000" % what)
        for n in range(1, count + 1):
            one = dict(raw)
            if "count" in raw:
                for key in ("path", "content"):
                    if isinstance(one.get(key), str):
                        one[key] = one[key].replace("{n}", str(n))
            expanded.append(one)

    def normal(path):
        pieces = [p for p in str(path).split("/") if p]
        if not pieces:
            fail("%s: empty item path" % what)
        for p in pieces:
            if p in (".", "..") or FORBIDDEN_NAME_CHARS & set(p) or len(p) > 255:
                fail("%s: bad name %r in %r" % (what, p, path))
            if p != p.rstrip(" ."):
                fail("%s: name %r ends with a space or dot" % (what, p))
        return "/".join(pieces)

    explicit_folders = {}
    for raw in expanded:
        raw["path"] = normal(raw["path"])
        if raw.get("folder"):
            explicit_folders.setdefault(raw["path"].upper(), raw)

    made = {}  # upper-case path -> Item (names are case-insensitive)
    ordered = []

    def make(raw):
        pieces = raw["path"].split("/")
        for i in range(1, len(pieces)):
            parent = "/".join(pieces[:i])
            if parent.upper() in made:
                if not made[parent.upper()].folder:
                    fail("%s: %r is inside the file %r" % (what, raw["path"], parent))
            else:
                make(explicit_folders.get(parent.upper(), {"path": parent, "folder": True}))
        item = build_item(raw, fs, what)
        item.source = raw
        made[raw["path"].upper()] = item
        ordered.append(item)

    for raw in expanded:
        key = raw["path"].upper()
        if key in made:
            if made[key].source is raw:
                continue  # an explicit folder already made as a parent
            fail("%s: %r is given twice (names are case-insensitive)" % (what, raw["path"]))
        make(raw)
    return ordered


def build_item(raw, fs, what):
    item = Item()
    item.path = raw["path"]
    item.leaf = item.path.rsplit("/", 1)[-1]
    item.folder = bool(raw.get("folder", False))
    where = "%s: %s" % (what, item.path)
    known = {"path", "folder", "content", "hex", "size", "date", "created", "accessed",
             "attributes", "dos", "namespace", "count", "fragments"}
    unknown = set(raw) - known
    if unknown:
        fail("%s: unknown item fields %s" % (where, ", ".join(sorted(unknown))))
    sources = [k for k in ("content", "hex", "size") if k in raw]
    if len(sources) > 1 or (item.folder and sources):
        fail("%s: give at most one of content, hex, size (and none for a folder)" % where)
    if "content" in raw:
        item.data = str(raw["content"]).encode("utf-8")
    elif "hex" in raw:
        try:
            item.data = bytes.fromhex(str(raw["hex"]))
        except ValueError:
            fail("%s: bad hex data" % where)
    elif "size" in raw:
        size = raw["size"]
        if not isinstance(size, int) or size < 0 or size > (1 << 31):
            fail("%s: bad size %r" % (where, size))
        item.data = pattern_bytes(item.path, size)
    else:
        item.data = b""
    item.mtime = parse_date(raw.get("date", DEFAULT_DATE), where)
    item.ctime = parse_date(raw["created"], where) if "created" in raw else item.mtime
    item.atime = parse_date(raw["accessed"], where) if "accessed" in raw else item.mtime
    attrs = raw.get("attributes", "" if item.folder else "A")
    if not isinstance(attrs, str) or set(attrs.upper()) - set("RHSA"):
        fail("%s: attributes are letters of RHSA, not %r" % (where, attrs))
    item.attrs = attrs.upper()
    if fs == "fat16":
        for t in (item.mtime, item.ctime, item.atime):
            if not calendar.timegm((1980, 1, 1, 0, 0, 0)) <= t < calendar.timegm((2108, 1, 1, 0, 0, 0)):
                fail("%s: FAT dates are 1980..2107" % where)
        if "dos" in raw or "namespace" in raw or "created" in raw or "accessed" in raw:
            fail("%s: dos, namespace, created and accessed are NTFS only" % where)
    if fs == "ntfs":
        if min(item.mtime, item.ctime, item.atime) < -NTFS_EPOCH_OFFSET:
            fail("%s: NTFS dates start in 1601" % where)
        item.dos = raw.get("dos", None)
        if item.dos is not None and item.dos is not False:
            if not isinstance(item.dos, str) or not is_dos_name(item.dos) or item.dos != item.dos.upper():
                fail("%s: dos must be an upper-case 8.3 name or false, not %r" % (where, item.dos))
        item.namespace = raw.get("namespace", "win32")
        if item.namespace not in ("win32", "posix"):
            fail("%s: namespace is win32 or posix" % where)
        if "namespace" in raw and item.dos is not False:
            fail("%s: namespace goes with \"dos\": false" % where)
    item.fragments = raw.get("fragments", 1)
    if "fragments" in raw:
        if fs != "ntfs" or item.folder:
            fail("%s: fragments is for NTFS files only" % where)
        if not isinstance(item.fragments, int) or not 1 <= item.fragments <= 4096:
            fail("%s: fragments must be 1..4096" % where)
    return item


class Partition:
    pass


def read_description(desc):
    if not isinstance(desc, dict):
        fail("the description must be a JSON object")
    known = {"cylinders", "heads", "sectors_per_track", "disk_signature", "partitions", "partitioning",
             "extra_sectors"}
    unknown = set(desc) - known
    if unknown:
        fail("unknown disk fields: %s" % ", ".join(sorted(unknown)))
    geo = Geometry(get_int(desc, "cylinders", 0, "disk"), get_int(desc, "heads", 16, "disk"),
                   get_int(desc, "sectors_per_track", 63, "disk"), get_int(desc, "extra_sectors", 0, "disk"))
    signature = parse_hex(desc.get("disk_signature", DEFAULT_SIGNATURE), 32, "disk_signature")
    geo.partitioning = desc.get("partitioning", "tracks")
    if geo.partitioning not in ("tracks", "sfdisk", "fdisk"):
        fail("partitioning is tracks, sfdisk or fdisk")
    by_tool = geo.partitioning != "tracks"
    raw_parts = desc.get("partitions", [])
    if not isinstance(raw_parts, list):
        fail("partitions must be a list")
    pieces = []
    next_region = 0
    for index, raw in enumerate(raw_parts):
        what = "partition %d" % index
        if not isinstance(raw, dict):
            fail("%s must be an object" % what)
        known = {"fs", "cylinders", "type", "boot", "label", "serial", "sectors_per_cluster",
                 "root_entries", "cluster_size", "root_date", "patch", "items", "sectors", "start"}
        unknown = set(raw) - known
        if unknown:
            fail("%s: unknown fields %s" % (what, ", ".join(sorted(unknown))))
        p = Partition()
        p.index = index
        p.logical = index > 0
        p.fs = raw.get("fs", "fat16")
        if p.fs not in ("fat16", "ntfs", "none"):
            fail("%s: fs is fat16, ntfs or none" % what)
        if by_tool:
            # Where the partition lies is the partitioning tool's choice, read back later.
            # The last partition of an sfdisk layout may leave its size to the tool, which then
            # fills the disk to its last sector (read back once the tables are written).
            to_end = raw.get("sectors") == "rest"
            if to_end and (geo.partitioning != "sfdisk" or index + 1 != len(raw_parts)):
                fail("%s: only the last partition of an sfdisk layout runs to the rest" % what)
            if to_end and raw.get("patch"):
                fail("%s: a partition that runs to the rest takes no patch" % what)
            p.sectors = None if to_end else get_int(raw, "sectors", 0, what)
            if p.sectors is not None and p.sectors < 1:
                fail("%s: sectors must be at least 1 (or \"rest\")" % what)
            p.wanted_start = get_int(raw, "start", 0, what) if "start" in raw else None
            if "cylinders" in raw:
                fail("%s: a %s layout gives sectors, not cylinders" % (what, geo.partitioning))
            if geo.partitioning == "fdisk" and index > 0:
                fail("%s: the fdisk layout holds the primary partition only" % what)
            p.region_start = p.start = p.table_sector = 0
        else:
            if "sectors" in raw or "start" in raw:
                fail("%s: sectors and start belong to sfdisk and fdisk layouts" % what)
            cyls = get_int(raw, "cylinders", 0, what)
            if cyls < 1:
                fail("%s: cylinders must be at least 1" % what)
            p.region_start = next_region
            p.region_sectors = cyls * geo.cyl_sectors
            p.start = p.region_start + geo.spt
            p.sectors = p.region_sectors - geo.spt
            p.table_sector = p.region_start  # the MBR for the primary, the EBR otherwise
            if p.sectors < 1:
                fail("%s: one cylinder of one head leaves no room after the table track" % what)
            next_region += p.region_sectors
            if next_region > geo.total_sectors:
                fail("%s does not fit: the partitions need %d cylinders, the disk has %d"
                     % (what, next_region // geo.cyl_sectors, geo.cylinders))
        default_type = {"fat16": 6, "ntfs": 7}.get(p.fs)
        if "type" not in raw and default_type is None:
            fail("%s: fs none needs a type" % what)
        p.type = get_int(raw, "type", default_type or 0, what)
        if not 1 <= p.type <= 255 or p.type in (5, 0x0F):
            fail("%s: type must be 1..255 and not an extended type" % what)
        if p.fs == "fat16" and p.type not in (4, 6, 0x0E):
            fail("%s: a FAT16 partition has type 4, 6 or 14" % what)
        p.boot = bool(raw.get("boot", not p.logical))
        if p.boot and p.logical:
            fail("%s: only the primary partition can be active" % what)
        p.label = raw.get("label")
        if p.label is not None and (not isinstance(p.label, str) or not p.label):
            fail("%s: label must be a non-empty text" % what)
        bits = 64 if p.fs == "ntfs" else 32
        default_serial = (0x5A4E000000000000 if p.fs == "ntfs" else 0x5A300000) + index
        p.serial = parse_hex(raw.get("serial", default_serial), bits, what + " serial") \
            if p.fs != "none" else 0
        if p.fs == "none" and "serial" in raw:
            fail("%s: fs none has no serial; use patch" % what)
        p.spc = raw.get("sectors_per_cluster")
        if p.spc is not None and p.spc not in (1, 2, 4, 8, 16, 32, 64, 128):
            fail("%s: sectors_per_cluster is a power of two up to 128" % what)
        p.root_entries = get_int(raw, "root_entries", 512, what)
        p.cluster_size = get_int(raw, "cluster_size", 4096, what)
        if p.cluster_size not in [1 << n for n in range(9, 22)]:
            fail("%s: cluster_size is a power of two from 512 to 2097152" % what)
        p.root_time = parse_date(raw.get("root_date", DEFAULT_DATE), what)
        p.patches = []
        for patch in raw.get("patch", []):
            if not isinstance(patch, dict) or not isinstance(patch.get("offset"), int):
                fail("%s: a patch is {\"offset\": N, \"hex\": \"...\"}" % what)
            try:
                data = bytes.fromhex(str(patch.get("hex", "")))
            except ValueError:
                fail("%s: bad patch hex" % what)
            if patch["offset"] < 0 or patch["offset"] + len(data) > p.sectors * SECTOR:
                fail("%s: patch outside the partition" % what)
            p.patches.append((patch["offset"], data))
        if p.fs == "none" and raw.get("items"):
            fail("%s: fs none holds no items" % what)
        p.items = expand_items(raw.get("items", []), p.fs, what)
        if p.fs == "ntfs":
            assign_ntfs_names(p.items, what)
        pieces.append(p)
    return geo, signature, pieces


def assign_ntfs_names(items, what):
    """Decides each NTFS item's FILE_NAME form (see ntfs_fill.c) and its DOS name."""
    def folder_of(item):
        return item.path.rsplit("/", 1)[0].upper() if "/" in item.path else ""

    long_names = {}  # folder -> upper-case long names in it
    taken = {}       # folder -> upper-case names in use there, long and short
    for item in items:
        long_names.setdefault(folder_of(item), set()).add(item.leaf.upper())
    for item in items:
        names = taken.setdefault(folder_of(item), set(long_names[folder_of(item)]))
        if isinstance(item.dos, str) and item.dos != item.leaf.upper():
            if item.dos in names:
                fail("%s: %s: DOS name %s is already used in its folder" % (what, item.path, item.dos))
            names.add(item.dos)
    for item in items:
        names = taken[folder_of(item)]
        if item.dos is False:
            item.names, item.short = item.namespace, "-"
            continue
        if item.dos is not None:
            short = item.dos
        elif is_dos_name(item.leaf):
            short = item.leaf.upper()
        else:
            short = generate_dos_name(item.leaf, names)
            names.add(short)
        if short == item.leaf.upper():
            item.names, item.short = "both", "-"
        else:
            item.names, item.short = "pair", short


# ----------------------------------------------------------------------------- tables

def partition_entry(geo, boot, first_abs, count, ptype, rel_start):
    return (bytes([0x80 if boot else 0]) + geo.chs(first_abs) + bytes([ptype]) +
            geo.chs(first_abs + count - 1) + struct.pack("<II", rel_start, count))


def write_tables(img, geo, signature, pieces):
    mbr = bytearray(SECTOR)
    struct.pack_into("<I", mbr, 440, signature)
    mbr[510:512] = b"\x55\xAA"
    ext_start = ext_sectors = 0
    if pieces:
        p = pieces[0]
        mbr[446:462] = partition_entry(geo, p.boot, p.start, p.sectors, p.type, p.start)
    logical = pieces[1:]
    if logical:
        ext_start = logical[0].region_start
        ext_sectors = sum(p.region_sectors for p in logical)
        mbr[462:478] = partition_entry(geo, False, ext_start, ext_sectors, 5, ext_start)
    img.seek(0)
    img.write(mbr)
    for i, p in enumerate(logical):
        ebr = bytearray(SECTOR)
        ebr[446:462] = partition_entry(geo, False, p.start, p.sectors, p.type, geo.spt)
        if i + 1 < len(logical):
            n = logical[i + 1]
            ebr[462:478] = partition_entry(geo, False, n.region_start, n.region_sectors, 5,
                                           n.region_start - ext_start)
        ebr[510:512] = b"\x55\xAA"
        img.seek(p.table_sector * SECTOR)
        img.write(ebr)
    return ext_start, ext_sectors


def partition_by_tool(path, geo, signature, pieces):
    """Has sfdisk or fdisk write the tables of an empty image, then reads back where each
    partition lies: its table sector, first sector and size, in chain order."""
    tool = geo.partitioning
    require_tool(tool, "fdisk")
    if tool == "sfdisk":
        lines = ["label: dos", "label-id: 0x%08x" % signature]
        for i, p in enumerate(pieces):
            if i == 1:
                lines.append("type=5")  # the extended partition: the rest of the disk
            fields = []
            if p.wanted_start is not None:
                fields.append("start=%d" % p.wanted_start)
            if p.sectors is not None:
                fields.append("size=%d" % p.sectors)
            fields.append("type=%x" % p.type)
            if p.boot:
                fields.append("bootable")
            lines.append(", ".join(fields))
        proc = subprocess.run(["sfdisk", "--no-reread", "--no-tell-kernel", "-q", path],
                              input="\n".join(lines).encode() + b"\n", stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, check=False)
    else:
        p = pieces[0]
        start = "" if p.wanted_start is None else str(p.wanted_start)
        script = "o\nn\np\n1\n%s\n+%d\nt\n%x\n%sw\n" % (start, p.sectors - 1, p.type,
                                                          "a\n" if p.boot else "")
        proc = subprocess.run(["fdisk", "-c=dos", "-H", str(geo.heads), "-S", str(geo.spt), path],
                              input=script.encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, check=False)
    if proc.returncode != 0:
        fail("%s failed (exit %d): %s" % (tool, proc.returncode,
                                          proc.stdout.decode("utf-8", "replace").strip()))
    found, ext_start, ext_sectors = read_chain(path)
    if len(found) != len(pieces):
        fail("%s made %d partitions, not %d" % (tool, len(found), len(pieces)))
    with open(path, "r+b") as f:  # the description's disk signature, also after fdisk
        f.seek(440)
        f.write(struct.pack("<I", signature))
    for p, (table, start, count, ptype) in zip(pieces, found):
        if p.sectors is None:
            p.sectors = count
        if count != p.sectors or ptype != p.type:
            fail("partition %d: %s made %d sectors of type %d, not %d of type %d"
                 % (p.index, tool, count, ptype, p.sectors, p.type))
        if p.wanted_start is not None and start != p.wanted_start:
            fail("partition %d: %s put it at %d, not %d" % (p.index, tool, start, p.wanted_start))
        p.table_sector, p.start = table, start
        p.region_start = table
    return ext_start, ext_sectors


def read_chain(path):
    """(table sector, first sector, sectors, type) of the MBR's entry 1 and of each logical
    drive, following the extended boot records' links; and the extended partition."""
    mbr = _read_at(path, 0)
    out = []
    ptype = mbr[450]
    start, count = struct.unpack_from("<II", mbr, 454)
    if ptype:
        out.append((0, start, count, ptype))
    ext_type = mbr[466]
    ext_start, ext_sectors = struct.unpack_from("<II", mbr, 470)
    if ext_type not in (5, 0x0F):
        return out, 0, 0
    ebr_at = ext_start
    for _ in range(128):
        ebr = _read_at(path, ebr_at)
        rel, count = struct.unpack_from("<II", ebr, 454)
        out.append((ebr_at, ebr_at + rel, count, ebr[450]))
        link_rel, = struct.unpack_from("<I", ebr, 470)
        if ebr[466] not in (5, 0x0F) or link_rel == 0:
            break
        ebr_at = ext_start + link_rel
    return out, ext_start, ext_sectors


# ----------------------------------------------------------------------------- file systems

def new_file(path, sectors):
    with open(path, "wb") as f:
        f.truncate(sectors * SECTOR)


def fat16_clusters(boot):
    spc = boot[13]
    reserved, = struct.unpack_from("<H", boot, 14)
    fats = boot[16]
    root, total16, fat_size = struct.unpack_from("<HHxH", boot, 17)
    total32, = struct.unpack_from("<I", boot, 32)
    total = total16 or total32
    if spc == 0:
        return 0, total
    data = total - reserved - fats * fat_size - (root * 32 + SECTOR - 1) // SECTOR
    return data // spc, total


def format_fat16(volume_file, p, geo):
    candidates = [p.spc] if p.spc else [4, 2, 1, 8, 16, 32, 64]
    problems = []
    for spc in candidates:
        new_file(volume_file, p.sectors)
        argv = ["mkfs.fat", "-F", "16", "-S", "512", "-s", str(spc), "-h", str(p.start),
                "-g", "%d/%d" % (geo.heads, geo.spt), "-r", str(p.root_entries),
                "-M", "0xF8", "-D", "0x80", "--mbr=n", "--invariant"]
        if p.label:
            argv += ["-n", p.label]
        proc = subprocess.run(argv + [volume_file], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, check=False)
        if proc.returncode != 0:
            problems.append("%d sectors per cluster: %s" % (
                spc, proc.stdout.decode("utf-8", "replace").strip().splitlines()[-1:]))
            continue
        with open(volume_file, "rb") as f:
            boot = f.read(SECTOR)
        clusters, total = fat16_clusters(boot)
        if total != p.sectors:
            fail("partition %d: mkfs.fat made %d sectors, not %d" % (p.index, total, p.sectors))
        if FAT16_MIN_CLUSTERS <= clusters <= FAT16_MAX_CLUSTERS:
            p.spc_used = spc
            break
        problems.append("%d sectors per cluster: %d clusters" % (spc, clusters))
    else:
        fail("partition %d: no valid FAT16 of %d sectors (%s)"
             % (p.index, p.sectors, "; ".join(problems)))
    # --invariant fixes the serial too; put in the described one.
    with open(volume_file, "r+b") as f:
        f.seek(39)
        f.write(struct.pack("<I", p.serial))


def fill_fat16(volume_file, p, tmp):
    env = {"MTOOLS_SKIP_CHECK": "1", "MTOOLS_NAME_NUMERIC_TAIL": "1", "TZ": "UTC0",
           "LC_ALL": "C.UTF-8", "MTOOLSRC": os.path.join(tmp, "mtoolsrc")}
    with open(env["MTOOLSRC"], "w") as f:
        f.write("")
    source = os.path.join(tmp, "file-data")
    for item in p.items:
        env["SOURCE_DATE_EPOCH"] = str(item.mtime)
        target = "::/" + item.path
        if item.folder:
            run(["mmd", "-i", volume_file, target], env, "mmd")
            continue
        with open(source, "wb") as f:
            f.write(item.data)
        os.utime(source, (item.atime, item.mtime))
        run(["mcopy", "-m", "-i", volume_file, source, target], env, "mcopy")
    # Attributes last: a read-only folder must not stop its contents from being made.
    for item in p.items:
        default = "" if item.folder else "A"
        if item.attrs == default:
            continue
        flags = []
        for letter in "RHSA":
            flags.append(("+" if letter in item.attrs else "-") + letter.lower())
        run(["mattrib", "-i", volume_file] + flags + ["::/" + item.path], env, "mattrib")


def format_ntfs(volume_file, p, geo):
    new_file(volume_file, p.sectors)
    argv = ["mkntfs", "-F", "-Q", "-T", "-q", "-s", "512", "-c", str(p.cluster_size),
            "-p", str(p.start), "-H", str(geo.heads), "-S", str(geo.spt)]
    if p.label:
        argv += ["-L", p.label]
    run(argv + [volume_file, str(p.sectors)], None, "mkntfs")
    # mkntfs draws the serial at random; put in the described one, in the boot sector and
    # in the backup boot sector (the sector just past the size the boot sector gives).
    with open(volume_file, "r+b") as f:
        boot = f.read(SECTOR)
        volume_sectors, = struct.unpack_from("<Q", boot, 40)
        if volume_sectors >= p.sectors:
            fail("partition %d: mkntfs made %d sectors in %d" % (p.index, volume_sectors, p.sectors))
        f.seek(volume_sectors * SECTOR)
        backup = f.read(SECTOR)
        if backup != boot:
            fail("partition %d: no backup boot sector at sector %d" % (p.index, volume_sectors))
        for sector in (0, volume_sectors):
            f.seek(sector * SECTOR + 72)
            f.write(struct.pack("<Q", p.serial))


def ntfs_time(seconds):
    return (seconds + NTFS_EPOCH_OFFSET) * 10000000


def fill_ntfs(volume_file, p, tmp, ntfs_fill):
    if not p.items:
        return
    if not ntfs_fill:
        fail("partition %d: NTFS items need the ntfs-fill program (--ntfs-fill PATH)" % p.index)
    manifest = os.path.join(tmp, "ntfs-manifest")
    blob = os.path.join(tmp, "ntfs-data")
    root = ntfs_time(p.root_time)
    lines = ["zelvorin-ntfs-manifest 1", "R\t%d\t%d\t%d\t%d" % (root, root, root, root)]
    offset = 0
    with open(blob, "wb") as data:
        for item in p.items:
            attrs = sum(bit for letter, bit in (("R", 1), ("H", 2), ("S", 4), ("A", 0x20))
                        if letter in item.attrs)
            times = "%d\t%d\t%d\t%d" % (ntfs_time(item.ctime), ntfs_time(item.mtime),
                                        ntfs_time(item.atime), ntfs_time(item.mtime))
            head = "%s\t%x\t%s\t%s\t%s" % ("D" if item.folder else "F", attrs, times,
                                           item.names, item.short)
            if item.folder:
                lines.append("%s\t%s" % (head, item.path))
            else:
                data.write(item.data)
                lines.append("%s\t%d\t%d\t%s" % (head, offset, len(item.data), item.path))
                offset += len(item.data)
        lines += ["S\t%d\t%s" % (item.fragments, item.path) for item in p.items
                  if not item.folder and item.fragments > 1]
    with open(manifest, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    run([ntfs_fill, volume_file, manifest, blob], None, "ntfs-fill")


def check_partition(volume_file, p):
    if p.fs == "fat16":
        run(["fsck.fat", "-n", volume_file], None, "fsck.fat -n on partition %d" % p.index)
    elif p.fs == "ntfs":
        out = run(["ntfsfix", "-n", volume_file], None, "ntfsfix -n on partition %d" % p.index)
        if "error" in out.lower() or "corrupt" in out.lower():
            fail("ntfsfix -n on partition %d:\n%s" % (p.index, out))


def copy_into(img, volume_file, first_sector):
    """Copies a partition file into the image; the file's holes and its zero chunks are skipped
    (the image starts as zeros), so that a sparse volume of terabytes costs only its data."""
    base = first_sector * SECTOR
    zero = bytes(COPY_CHUNK)
    with open(volume_file, "rb") as src:
        fd = src.fileno()
        size = os.fstat(fd).st_size
        offset = 0
        while offset < size:
            try:
                data = os.lseek(fd, offset, os.SEEK_DATA)
            except OSError:  # no data after offset
                break
            try:
                hole = os.lseek(fd, data, os.SEEK_HOLE)
            except OSError:
                hole = size
            src.seek(data)
            pos = data
            while pos < hole:
                chunk = src.read(min(COPY_CHUNK, hole - pos))
                if not chunk:
                    break
                if chunk != zero[:len(chunk)]:
                    img.seek(base + pos)
                    img.write(chunk)
                pos += len(chunk)
            offset = max(hole, pos)


# ----------------------------------------------------------------------------- serials

def dos_disk_serial(sector0, read_sector):
    """The serial the backup program derives for a DOS disk: the volume serial of the first
    partition's boot sector for FAT16 (offset 39) and NTFS (offset 72, low 32 bits),
    otherwise the sector count of MBR entry 1."""
    ptype = sector0[450]
    start, count = struct.unpack_from("<II", sector0, 454)
    if ptype in (4, 6):
        return struct.unpack_from("<I", read_sector(start), 39)[0]
    if ptype == 7:
        return struct.unpack_from("<I", read_sector(start), 72)[0]
    return count


# ----------------------------------------------------------------------------- layouts

def write_layouts(args, layout):
    if args.layout_json:
        with open(args.layout_json, "w") as f:
            json.dump(layout, f, indent=2)
            f.write("\n")
    if args.layout_txt:
        lines = []
        for key, value in layout.items():
            if key == "partition":
                for i, part in enumerate(value):
                    for k, v in part.items():
                        lines.append("partition.%d.%s=%s" % (i, k, v))
            else:
                lines.append("%s=%s" % (key, value))
        with open(args.layout_txt, "w") as f:
            f.write("\n".join(lines) + "\n")


def disk_layout(geo):
    return {"cylinders": geo.cylinders, "heads": geo.heads, "sectors_per_track": geo.spt,
            "total_sectors": geo.total_sectors}


# ----------------------------------------------------------------------------- modes

def build_dos_disk(args):
    if args.paths[0] == "-":
        text = sys.stdin.read()
    else:
        with open(args.paths[0], encoding="utf-8") as f:
            text = f.read()
    try:
        desc = json.loads(text)
    except ValueError as e:
        fail("the description is not valid JSON: %s" % e)
    geo, signature, pieces = read_description(desc)
    fill = args.ntfs_fill or os.environ.get("ZELVORIN_NTFS_FILL")
    if any(p.fs == "fat16" for p in pieces):
        require_tool("mkfs.fat", "dosfstools")
    if any(p.fs == "fat16" and p.items for p in pieces):
        for tool in ("mmd", "mcopy", "mattrib"):
            require_tool(tool, "mtools")
    if any(p.fs == "ntfs" for p in pieces):
        require_tool("mkntfs", "ntfs-3g")
    if fill and not os.access(fill, os.X_OK):
        fail("ntfs-fill program not found at %s" % fill)
    for p in pieces:
        if p.fs == "ntfs" and p.items and not fill:
            fail("partition %d: NTFS items need the ntfs-fill program (--ntfs-fill PATH)" % p.index)

    output = args.partial
    with open(output, "wb") as img:
        img.truncate(geo.total_sectors * SECTOR)
    if geo.partitioning != "tracks":
        ext_start, ext_sectors = partition_by_tool(output, geo, signature, pieces)
    with tempfile.TemporaryDirectory(prefix="zelvorin-disk-") as tmp, open(output, "r+b") as img:
        if geo.partitioning == "tracks":
            ext_start, ext_sectors = write_tables(img, geo, signature, pieces)
        for p in pieces:
            volume_file = os.path.join(tmp, "partition-%d.img" % p.index)
            if p.fs == "fat16":
                format_fat16(volume_file, p, geo)
                fill_fat16(volume_file, p, tmp)
            elif p.fs == "ntfs":
                format_ntfs(volume_file, p, geo)
                fill_ntfs(volume_file, p, tmp, fill)
            else:
                new_file(volume_file, p.sectors)
            if p.patches:
                with open(volume_file, "r+b") as f:
                    for offset, data in p.patches:
                        f.seek(offset)
                        f.write(data)
            if args.check:
                check_partition(volume_file, p)
            copy_into(img, volume_file, p.start)
            os.unlink(volume_file)
    with open(output, "rb") as f:
        sector0 = f.read(SECTOR)
    layout = disk_layout(geo)
    layout["disk_serial"] = dos_disk_serial(sector0, lambda n: _read_at(output, n)) if pieces else 0
    layout["extended_start"] = ext_start
    layout["extended_sectors"] = ext_sectors
    layout["partitions"] = len(pieces)
    layout["partition"] = [{
        "table_sector": p.table_sector, "boot_sector": p.start, "total_sectors": p.sectors,
        "type": p.type, "fs": p.fs, "logical": int(p.logical), "serial": p.serial,
        "serial32": p.serial & 0xFFFFFFFF} for p in pieces]
    write_layouts(args, layout)


def _read_at(path, sector):
    with open(path, "rb") as f:
        f.seek(sector * SECTOR)
        data = f.read(SECTOR)
    if len(data) != SECTOR:
        fail("%s: sector %d is past the end" % (path, sector))
    return data


def build_blank_disk(args):
    geo = Geometry(args.blank, args.heads, args.sectors)
    with open(args.partial, "wb") as img:
        img.truncate(geo.total_sectors * SECTOR)
    layout = disk_layout(geo)
    layout["partitions"] = 0
    write_layouts(args, layout)


def build_backup_disk(args):
    if args.cylinders is None:
        fail("--backup-of needs --cylinders")
    geo = Geometry(args.cylinders, args.heads, args.sectors)
    if geo.total_sectors < 2:
        fail("a BACKUP disk needs at least two sectors")
    dos = args.backup_of
    sector0 = _read_at(dos, 0)
    if sector0[510:512] != b"\x55\xAA":
        fail("%s has no partition table" % dos)
    serial = dos_disk_serial(sector0, lambda n: _read_at(dos, n))
    sector1 = bytearray(sector0)
    sector1[505] = 0
    sector1[506:510] = struct.pack(">I", serial)
    with open(args.partial, "wb") as img:
        img.truncate(geo.total_sectors * SECTOR)
        img.seek(SECTOR)
        img.write(sector1)
    layout = disk_layout(geo)
    layout["partitions"] = 0
    layout["backup_of_serial"] = serial
    write_layouts(args, layout)


def main(argv):
    parser = argparse.ArgumentParser(
        description="Build DOS-layout test disk images (see the top of this script).")
    parser.add_argument("paths", nargs="+", metavar="PATH",
                        help="DESCRIPTION.json OUTPUT.img, or OUTPUT.img with --blank/--backup-of")
    parser.add_argument("--ntfs-fill", help="the ntfs-fill program")
    parser.add_argument("--layout-json", help="write the layout as JSON")
    parser.add_argument("--layout-txt", help="write the layout as key=value lines")
    parser.add_argument("--check", action="store_true",
                        help="run fsck.fat -n / ntfsfix -n on every partition")
    parser.add_argument("--blank", type=int, metavar="CYLINDERS", help="make a disk of zeros")
    parser.add_argument("--backup-of", metavar="DOS.img", help="make a BACKUP disk for this DOS disk")
    parser.add_argument("--cylinders", type=int, help="size of a --backup-of disk")
    parser.add_argument("--heads", type=int, default=16)
    parser.add_argument("--sectors", type=int, default=63, help="sectors per track")
    args = parser.parse_args(argv)
    # mkfs.fat, fsck.fat and mkntfs live in sbin, which a user's PATH may lack.
    path = os.environ.get("PATH", "").split(os.pathsep)
    os.environ["PATH"] = os.pathsep.join(path + [d for d in ("/usr/sbin", "/sbin") if d not in path])
    if args.blank is not None and args.backup_of:
        parser.error("--blank and --backup-of exclude each other")
    single = args.blank is not None or args.backup_of
    if len(args.paths) != (1 if single else 2):
        parser.error("expected %s" % ("OUTPUT.img" if single else "DESCRIPTION.json OUTPUT.img"))
    # The image is written beside its final name and renamed when complete, so a failed
    # build leaves no half-made disk and never removes a disk that was there before.
    output = args.paths[-1]
    args.partial = output + ".partial"
    try:
        if args.blank is not None:
            build_blank_disk(args)
        elif args.backup_of:
            build_backup_disk(args)
        else:
            build_dos_disk(args)
        os.replace(args.partial, output)
    except (BuildError, OSError) as e:
        if os.path.exists(args.partial):
            os.unlink(args.partial)
        print("build_test_disk: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
