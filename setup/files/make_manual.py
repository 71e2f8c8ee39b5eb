#!/usr/bin/env python3
"""Writes the on-line manual as a PDF from its text: the first line is the title, short lines
without a full stop are headings, the rest is body text, one PDF text line per source line."""
import sys


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def main(source, target):
    lines = open(source, encoding="ascii").read().splitlines()
    ops = ["BT", "/F2 18 Tf", "72 760 Td", "(%s) Tj" % escape(lines[0]), "/F1 11 Tf", "0 -30 Td"]
    for line in lines[1:]:
        heading = len(line) < 40 and not line.endswith(".")
        if heading:
            ops += ["0 -8 Td", "/F2 12 Tf", "(%s) Tj" % escape(line), "/F1 11 Tf", "0 -16 Td"]
        else:
            ops += ["(%s) Tj" % escape(line), "0 -14 Td"]
    ops.append("ET")
    stream = "\n".join(ops).encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(target, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
