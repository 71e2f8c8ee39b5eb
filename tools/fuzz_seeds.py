#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz programs (tests/fuzz) from disks the test-disk builder
makes from the named test disks in tests/disks: small DOS disks with FAT16 and NTFS partitions and a few folders and files, written in
the sparse disk form of tests/fuzz/FuzzSupport.h, and the pieces the parser programs take
(boot sectors, MFT records, run lists, attribute lists, index blocks) cut out of them, plus a
log file pair, a settings file and a machine file as the programs write them.

Usage: fuzz_seeds.py [--ntfs-fill PROGRAM] OUTPUT_FOLDER
Writes OUTPUT_FOLDER/<fuzz program>/<seed>. Without ntfs-fill (or mkntfs) the NTFS seeds are
left out.
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILDER = os.path.join(HERE, "build_test_disk.py")
SECTOR = 512

# The named test disks (tests/disks/NAME.json) the seeds are made from; the tests build the
# same descriptions.
DISKS_FOLDER = os.path.join(os.path.dirname(HERE), "tests", "disks")
SEED_DISKS = ["fat", "ntfs", "mixed"]


def description(name):
    with open(os.path.join(DISKS_FOLDER, name + ".json")) as f:
        return json.load(f)


def build(name, folder, fill):
    image = os.path.join(folder, name + ".img")
    layout = os.path.join(folder, name + ".json")
    argv = [sys.executable, BUILDER, os.path.join(DISKS_FOLDER, name + ".json"), image, "--layout-json", layout]
    if fill:
        argv += ["--ntfs-fill", fill]
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    with open(image, "rb") as f:
        data = f.read()
    with open(layout) as f:
        return data, json.load(f)


def sparse(data):
    """The sparse disk form: sector count, then (sector, bytes) for every sector that holds
    something. Sectors of 0xFF bytes alone (the empty NTFS journal that mkntfs writes, which
    nothing here reads) are left out with the zero ones, to keep the seeds small."""
    sectors = len(data) // SECTOR
    out = [struct.pack("<I", sectors)]
    for s in range(sectors):
        chunk = data[s * SECTOR:(s + 1) * SECTOR]
        if chunk.count(0) != SECTOR and chunk.count(0xFF) != SECTOR:
            out.append(struct.pack("<I", s) + chunk)
    return b"".join(out)


def fixed_up(record):
    """A multi-sector record with its update sequence applied (None when it is damaged)."""
    offset, count = struct.unpack_from("<HH", record, 4)
    if count < 2 or offset + 2 * count > SECTOR:
        return None
    record = bytearray(record)
    for k in range(count - 1):
        end = k * SECTOR + SECTOR - 2
        if end + 2 > len(record):
            return None
        record[end:end + 2] = record[offset + 2 + 2 * k:offset + 4 + 2 * k]
    return bytes(record)


def attributes(record):
    """(type, non-resident, value or run list bytes, starting VCN) of each attribute."""
    at = struct.unpack_from("<H", record, 20)[0]
    while at + 16 <= len(record):
        kind, length = struct.unpack_from("<II", record, at)
        if kind == 0xFFFFFFFF or length < 16 or at + length > len(record):
            return
        if record[at + 8]:
            runs = struct.unpack_from("<H", record, at + 32)[0]
            vcn = struct.unpack_from("<Q", record, at + 16)[0]
            yield kind, True, record[at + runs:at + length], vcn
        else:
            vlen, voff = struct.unpack_from("<IH", record, at + 16)
            yield kind, False, record[at + voff:at + voff + vlen], 0
        at += length


def attribute_list(record, number):
    """An attribute list naming the record's own attributes, as a list in its base record does."""
    entries = []
    for i, (kind, _, _, vcn) in enumerate(attributes(record)):
        entries.append(struct.pack("<IHBBQQH", kind, 32, 0, 26, vcn, number, i) + b"\0" * 6)
    return b"".join(entries)


def write(folder, target, name, data):
    os.makedirs(os.path.join(folder, target), exist_ok=True)
    with open(os.path.join(folder, target, name), "wb") as f:
        f.write(data)


def ntfs_pieces(out, name, data, partition):
    base = partition["boot_sector"] * SECTOR
    boot = data[base:base + SECTOR]
    spc = boot[13]
    cluster = spc * SECTOR
    per_record = struct.unpack_from("<i", boot, 64)[0]
    record_bytes = per_record * cluster if per_record > 0 else 1 << -per_record
    mft = base + struct.unpack_from("<Q", boot, 48)[0] * cluster
    for number in range(0, 40):
        raw = data[mft + number * record_bytes:mft + (number + 1) * record_bytes]
        if raw[:4] != b"FILE":
            continue
        write(out, "MftRecordFuzz", "%s-record-%02d" % (name, number), raw)
        record = fixed_up(raw)
        if record is None:
            continue
        write(out, "AttributeListFuzz", "%s-list-%02d" % (name, number), attribute_list(record, number))
        for k, (kind, nonresident, body, vcn) in enumerate(attributes(record)):
            if nonresident:
                write(out, "RunListFuzz", "%s-runs-%02d-%d" % (name, number, k),
                      bytes([20]) + struct.pack("<Q", vcn) + body)
            elif kind == 0x20:
                write(out, "AttributeListFuzz", "%s-value-%02d" % (name, number), body)
    blocks = 0
    end = base + partition["total_sectors"] * SECTOR
    for at in range(base, end, cluster):
        if data[at:at + 4] == b"INDX" and blocks < 16:
            write(out, "IndexBlockFuzz", "%s-indx-%02d" % (name, blocks), data[at:at + 4096])
            blocks += 1


def text_seeds(out):
    error = struct.pack("<i", 2)
    for drive, cluster, lba, kind, text in [(0, 12, 4000, b"Read error", b"CRC error"),
                                            (1, 0, 60000, b"Size error", b"Region too small")]:
        error += struct.pack("<hh", drive, 1) + kind.ljust(12) + struct.pack("<iI", cluster, lba) + text.ljust(40)
    write(out, "LogFilesFuzz", "errors", b"\0" + error)
    relocations = struct.pack("<i", 2) + struct.pack("<hhiiB", 0, 2, 300, 4000, 1) + struct.pack("<hhiiB", 1, 2, 17, 0, 0)
    write(out, "LogFilesFuzz", "relocations", b"\1" + relocations)
    settings = ("[Options]\r\nFlag=16385\r\nSelectIndex=0\r\nSelectStart=0\r\nLogIndex=1\r\nAutoIndex=0\r\n"
                "AutoStart=0\r\nAutoOptions=4\r\nAutoTime=36526.5\r\nWinState=0\r\nLoadState=1234567\r\n"
                "IntOption=4\r\nIntTime=36525.25\r\nIntCheckTime=12\r\n[Drive C:]\r\nFlag=12\r\n"
                "LastBackup=36525.75\r\nNTVerifyTime=30\r\nNTBackupTime=95\r\nNTAlias=305419896\r\n"
                "[Drive D:]\r\nFlag=4\r\nNTAlias=0\r\n")
    write(out, "ProfileFuzz", "settings", settings.encode())
    machine = ("[PhysicalDrive0]\nPath=dos.img\nHeads=16\nSectorsPerTrack=63\nCylinders=14\nMedia=Fixed\n"
               "BadSectors=81920-81927,90000\n[PhysicalDrive1]\nPath=backup.img\nBadReadSectors=5\n"
               "BadWriteSectors=7-9\n[A:]\nPath=floppy.img\n[C:]\nMount=/mnt/winc\n[System]\nPlatform=WindowsNT\n")
    write(out, "MachineFileFuzz", "machine", machine.encode())


def main():
    parser = argparse.ArgumentParser(description="Make the fuzz seed corpora from builder disks.")
    parser.add_argument("--ntfs-fill", default=os.environ.get("ZELVORIN_NTFS_FILL"))
    parser.add_argument("output")
    args = parser.parse_args()
    ntfs = bool(args.ntfs_fill) and shutil.which("mkntfs", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    os.makedirs(args.output, exist_ok=True)
    text_seeds(args.output)
    with tempfile.TemporaryDirectory() as work:
        for name in SEED_DISKS:
            partitions = description(name)["partitions"]
            if not ntfs and any(p["fs"] == "ntfs" for p in partitions):
                print("fuzz_seeds: no ntfs-fill or mkntfs, %s disk left out" % name, file=sys.stderr)
                continue
            data, layout = build(name, work, args.ntfs_fill)
            disk = sparse(data)
            for target in ["PartitionChainFuzz", "BackupRestoreFuzz"]:
                write(args.output, target, name, disk)
            if any(p["fs"] == "fat16" for p in partitions):
                write(args.output, "FatVolumeFuzz", name, disk)
            if any(p["fs"] == "ntfs" for p in partitions):
                write(args.output, "NtfsVolumeFuzz", name, disk)
            for n, p in enumerate(layout["partition"]):
                boot = data[p["boot_sector"] * SECTOR:(p["boot_sector"] + 1) * SECTOR]
                write(args.output, "BootSectorFuzz", "%s-%d" % (name, n), boot + struct.pack("<I", p["total_sectors"]))
                if p["fs"] == "ntfs":
                    ntfs_pieces(args.output, "%s-%d" % (name, n), data, p)
    return 0


if __name__ == "__main__":
    sys.exit(main())
