#!/usr/bin/env python3
"""Copies a byte range of a sparse image into a new sparse file, reading only the range's data
(SEEK_DATA / SEEK_HOLE): the partition of a 2 TB disk image is mostly holes, and dd reads those
as zeros at the page cache's speed, minutes for every 100 GB.

Usage: extract_volume.py IMAGE OFFSET LENGTH OUTPUT"""
import os
import sys


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    image, offset, length, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    end = offset + length
    src = os.open(image, os.O_RDONLY)
    dst = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.ftruncate(dst, length)
        at = offset
        while at < end:
            try:
                data = os.lseek(src, at, os.SEEK_DATA)
            except OSError:
                break  # no data behind `at`
            if data >= end:
                break
            hole = min(os.lseek(src, data, os.SEEK_HOLE), end)
            while data < hole:
                n = min(hole - data, 8 << 20)
                chunk = os.pread(src, n, data)
                if not chunk:
                    sys.exit("%s: short read at %d" % (image, data))
                os.pwrite(dst, chunk, data - offset)
                data += len(chunk)
            at = hole
    finally:
        os.close(src)
        os.close(dst)


main()
