"""Tests of the installed bitstring_tools package against the programs.

BITSTRING_REPACKER and BITSTRING_UNPACKER name the programs to compare with;
BITSTRING_ROUND_TRIP_DIR a folder whose every file must round-trip;
BITSTRING_HEADER the C interface's header, whose codes the package exports.
"""

import array
import os
import pathlib
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import bitstring_tools

IMAGE_SIZE = 0x40010
DEST = 0x1000


def program(variable):
    return os.environ[variable]


def mixed_bytes(count):
    return bytes(((i * i // 7) ^ (0xA5 if i % 13 == 0 else 0x0D)) & 0xFF for i in range(count))


DATA = {
    "empty": b"",
    "six equal bytes": bytes([5] * 6),
    "three bytes": bytes([0x41, 0x42, 0x50]),
    "text": b"the same words again and again and again, the same words\n" * 20,
    "mixed": mixed_bytes(3000),
    "zero deltas": bytes(700),
    "eight cache deltas": bytes(range(1, 9)),
}
FLAGS = {"default": [], "-0": ["-0"], "-optimal": ["-optimal"], "-0 -optimal": ["-0", "-optimal"]}


def repack(tmp_path, data, flags, dest=DEST):
    """What the repacker writes for the data at dest: debug.bin, cache value, count and the image."""
    (tmp_path / "data.bin").write_bytes(data)
    (tmp_path / "image.rom").write_bytes(b"\x55" * IMAGE_SIZE)
    run = subprocess.run(
        [program("BITSTRING_REPACKER"), "data.bin", "image.rom", f"{dest:X}", "-debug", *flags],
        cwd=tmp_path, capture_output=True, text=True, check=True,
    )
    cache = re.search(r"^ Best possible cache value: 0x([0-9A-F]{2}) \((\d+) entries\)$", run.stdout, re.M)
    return (tmp_path / "debug.bin").read_bytes(), int(cache.group(1), 16), int(cache.group(2))


def unpacker_output(tmp_path, source, length):
    subprocess.run(
        [program("BITSTRING_UNPACKER"), "image.rom", "out.bin", f"{source:X}", f"{length:X}"],
        cwd=tmp_path, capture_output=True, check=True,
    )
    return (tmp_path / "out.bin").read_bytes()


@pytest.mark.parametrize("flags", FLAGS.values(), ids=FLAGS.keys())
@pytest.mark.parametrize("data", DATA.values(), ids=DATA.keys())
def test_the_programs_bytes(tmp_path, data, flags):
    bitstring, cache_value, cache_count = repack(tmp_path, data, flags)
    packed = bitstring_tools.pack(data, allow_zero="-0" in flags, optimal="-optimal" in flags)
    assert packed == (bitstring, cache_value, cache_count)

    image = (tmp_path / "image.rom").read_bytes()
    stored = image[DEST : DEST + len(bitstring) + 1]  # with the byte after it, as the unpacker reads
    back = unpacker_output(tmp_path, DEST, len(bitstring))
    assert bitstring_tools.unpack(stored, len(bitstring)) == back
    assert back == (data or b"\x00")  # whole in every mode; empty data as the one byte 00


@pytest.mark.parametrize("length", [0, 1, 2, 7, 0x1F0, 0xBB8])
def test_decodes_any_image_bytes_as_the_unpacker(tmp_path, length):
    noise = pathlib.Path(program("BITSTRING_REPACKER")).read_bytes()[:4000]
    (tmp_path / "image.rom").write_bytes(noise + b"\x55" * (IMAGE_SIZE - len(noise)))
    assert bitstring_tools.unpack(noise[: length + 1], length) == unpacker_output(tmp_path, 0, length)


# The default mode's bitstrings of small blocks.  Where the greedy parse
# would end on a cache token that lies in the final byte after its first bit
# (which the unpacker takes for fill), that last token is a literal of the
# same delta: the last five rows.
WORKED_EXAMPLES = {
    "six equal bytes": (bytes([5] * 6), False, "05bd87"),
    "three bytes": (bytes([0x41, 0x42, 0x50]), False, "01106077"),
    "empty": (b"", False, "00ff"),
    "eight cache deltas": (bytes(range(1, 9)), False, "01fe00ff"),
    "thirteen cache deltas": (bytes(range(1, 15)), False, "01fff803"),
    "four zeros, -0": (bytes(4), True, "00e007"),
    "seventy sevens, -0": (bytes([7] * 70), True, "0001d07df801"),
    "a literal ends a byte": (bytes([0x00, 0x01, 0x22, 0x23, 0x24]), False, "0100210c01"),
}


@pytest.mark.parametrize("data, allow_zero, bitstring", WORKED_EXAMPLES.values(), ids=WORKED_EXAMPLES.keys())
def test_worked_examples(data, allow_zero, bitstring):
    packed = bitstring_tools.pack(data, allow_zero=allow_zero)
    assert packed.bitstring == bytes.fromhex(bitstring)
    assert bitstring_tools.unpack(packed.bitstring) == (data or b"\x00")


def test_empty_data_and_a_lone_cache_token():
    assert bitstring_tools.pack(b"") == (bytes.fromhex("00ff"), 0, 0)
    assert bitstring_tools.unpack(bytes.fromhex("00ff"), 2) == b"\x00"
    assert bitstring_tools.unpack(bytes.fromhex("10ff"), 2) == b"\x10"


@pytest.mark.parametrize("stored, length, data", [
    ("05bd87", None, "050505050505"),  # the whole of stored, its last token reading FF after it
    # The 00 as one more token byte: the fill bit is then a cache token (+5),
    # and a literal (delta 03) reads on into the FF after.
    ("05bd8700", None, "0505050505050a0d"),
    ("05bd8700", 3, "050505050505"),
    ("05", None, ""),
    ("", None, ""),
])
def test_the_length_is_the_whole_of_stored_by_default(stored, length, data):
    assert bitstring_tools.unpack(bytes.fromhex(stored), length).hex() == data


@pytest.mark.parametrize("exact", [False, True])
def test_verify_demands_the_whole_data(exact):
    data = bytes(range(1, 9))
    # 01 FF, as earlier versions packed this data, decodes to 01 alone.
    assert not bitstring_tools.verify(bytes.fromhex("01ff"), data, exact=exact)
    assert bitstring_tools.verify(bytes.fromhex("01fe00ff"), data, exact=exact)
    assert bitstring_tools.verify(bytes.fromhex("00ff"), b"", exact=exact)


def test_a_bitstring_that_ends_the_image(tmp_path):
    data = DATA["text"]
    length = len(bitstring_tools.pack(data).bitstring)
    bitstring, _, _ = repack(tmp_path, data, [], dest=IMAGE_SIZE - length)
    assert unpacker_output(tmp_path, IMAGE_SIZE - length, length) == data
    assert bitstring_tools.unpack(bitstring, length) == data
    # A last token that reads the byte after the image: it reads as FF, as
    # unpack() reads the byte after the stored bytes.
    (tmp_path / "image.rom").write_bytes(b"\x55" * (IMAGE_SIZE - 2) + bytes.fromhex("0500"))
    assert unpacker_output(tmp_path, IMAGE_SIZE - 2, 2) == bitstring_tools.unpack(bytes.fromhex("0500"), 2) == b"\x03"


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview, lambda b: array.array("B", b)])
def test_bytes_like_inputs(kind):
    data = DATA["text"]
    packed = bitstring_tools.pack(data, smallest=True)
    assert bitstring_tools.pack(kind(data), smallest=True) == packed
    assert bitstring_tools.unpack(kind(packed.bitstring), len(packed.bitstring)) == data
    assert bitstring_tools.verify(kind(packed.bitstring), kind(data), exact=True)


def test_errors():
    with pytest.raises(bitstring_tools.BitstringError, match="the length runs past the stored bytes") as error:
        bitstring_tools.unpack(bytes.fromhex("05bd87"), 4)
    assert error.value.code == bitstring_tools.ERROR_LENGTH
    with pytest.raises(TypeError, match="must be a bytes-like object"):
        bitstring_tools.pack("text")
    with pytest.raises(TypeError):
        bitstring_tools.unpack(None, 0)
    with pytest.raises(ValueError):
        bitstring_tools.unpack(b"", -1)
    with pytest.raises(ValueError):
        bitstring_tools.verify(b"\x05\xbd\x87", bytes([5] * 6), byte_after=256)
    assert not bitstring_tools.verify(bytes.fromhex("05bd87"), bytes([5] * 5 + [6]))
    assert bitstring_tools.verify(bytes.fromhex("05bd87"), bytes([5] * 6), exact=True)


def test_the_cache_count_does_not_wrap():
    # 70,000 deltas of +1: the repacker prints the count modulo 0x10000, the
    # library gives it whole.
    data = bytes(i & 0xFF for i in range(1, 70001))
    assert bitstring_tools.pack(data).cache_count == 70000


@pytest.mark.parametrize("allow_zero", [False, True])
def test_long_copies_fit_the_room_unpack_makes(allow_zero):
    # Zero deltas pack as copies of 65, the most data a bitstring byte can give.
    data = bytes(100000)
    packed = bitstring_tools.pack(data, smallest=True, allow_zero=allow_zero)
    assert bitstring_tools.unpack(packed.bitstring) == data
    # Two copies of 65 in three token bytes, the second ending in the FF
    # after them: the most any bitstring of length 4 gives.
    assert bitstring_tools.unpack(bytes.fromhex("0040fd03")) == bytes(130)


def test_the_codes_are_the_headers():
    header = pathlib.Path(os.environ["BITSTRING_HEADER"]).read_text()
    codes = dict(re.findall(r"^\s*BITSTRING_((?:OK|ERROR_\w+)) = (-?\d+)", header, re.M))
    assert "ERROR_LENGTH" in codes
    assert {name: getattr(bitstring_tools, name, None) for name in codes} == {
        name: int(value) for name, value in codes.items()}
    for name in codes:
        assert name in bitstring_tools.__all__


def test_only_the_packages_names_are_public():
    assert sorted(dir(bitstring_tools)) == sorted([*bitstring_tools.__all__, "__version__"])
    names = {}
    exec("from bitstring_tools import *", names)
    assert sorted(name for name in names if name != "__builtins__") == sorted(bitstring_tools.__all__)
    assert repr(bitstring_tools.BitstringError(bitstring_tools.ERROR_LENGTH)).startswith("BitstringError(")
    assert bitstring_tools.BitstringError.__module__ == bitstring_tools.Packed.__module__ == "bitstring_tools"


def test_every_file_of_a_folder_round_trips():
    files = sorted(p for p in pathlib.Path(os.environ["BITSTRING_ROUND_TRIP_DIR"]).rglob("*") if p.is_file())
    assert files
    for path in files:
        data = path.read_bytes()
        smallest = bitstring_tools.pack(data, smallest=True)
        assert bitstring_tools.unpack(smallest.bitstring, len(smallest.bitstring)) == (data or b"\x00"), path
        default = bitstring_tools.pack(data)
        assert bitstring_tools.unpack(default.bitstring, len(default.bitstring)) == (data or b"\x00"), path
        assert bitstring_tools.verify(default.bitstring, data), path


def test_threads_get_the_same_results():
    inputs = [DATA["mixed"][i:] for i in range(0, 1600, 100)]
    alone = [bitstring_tools.pack(data, smallest=True) for data in inputs]
    with ThreadPoolExecutor(max_workers=4) as pool:
        assert list(pool.map(lambda data: bitstring_tools.pack(data, smallest=True), inputs)) == alone


def test_installed_from_the_wheel():
    package = pathlib.Path(bitstring_tools.__file__).resolve()
    assert package.is_relative_to(pathlib.Path(sys.prefix).resolve())
    assert (package.parent / "libbitstring.so.1").is_file()
    assert (package.parent / "py.typed").is_file()  # the types are the package's own
    assert bitstring_tools.library_version() == bitstring_tools.__version__
    for function in (bitstring_tools.pack, bitstring_tools.unpack, bitstring_tools.verify):
        assert function.__doc__


def test_optimal_and_its_earlier_name_smallest_are_one_mode():
    data = DATA["text"]
    optimal = bitstring_tools.pack(data, optimal=True)
    assert bitstring_tools.pack(data, smallest=True) == optimal
    assert bitstring_tools.pack(data, optimal=True, smallest=True) == optimal
    assert len(optimal.bitstring) <= len(bitstring_tools.pack(data).bitstring)
