"""Prints the version resource of a Windows PE file (.exe or .dll): its
fixed file version and its string values, one "Name: value" a line, from
the VS_VERSION_INFO block that windres wrote.  Exit status 1 when the file
has none.

Usage: python3 tests/pe_version.py FILE
"""
import re
import struct
import sys

FIXED_SIGNATURE = 0xFEEF04BD


def main(path):
    data = open(path, "rb").read()
    start = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    if start < 0:
        print(f"{path}: no version resource")
        return 1
    (block_length,) = struct.unpack_from("<H", data, start - 6)
    block = data[start - 6 : start - 6 + block_length]
    fixed = block.find(struct.pack("<I", FIXED_SIGNATURE))
    most, least = struct.unpack_from("<II", block, fixed + 8)
    print(f"FileVersion (fixed): {most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}")
    # Each string is a key, its NUL, padding to 4 bytes and the value with its NUL.
    text = block.decode("utf-16-le", errors="replace")
    for name in ("CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                 "OriginalFilename", "ProductName", "ProductVersion"):
        found = re.search(name + "\0+([^\0]*)\0", text)
        print(f"{name}: {found.group(1) if found else '(none)'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
