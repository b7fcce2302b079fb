"""A caller of bitstring_tools as a typed program writes it, checked with
mypy --strict against the installed package (never run): the uses pass, and
each marked wrong use is an error (an ignore that matches none fails the
check, as --strict warns of unused ignores)."""

import array

import bitstring_tools
from bitstring_tools import BitstringError, Packed


def round_trip(data: bytes) -> bytes:
    packed: Packed = bitstring_tools.pack(data, smallest=True)
    cache: tuple[int, int] = (packed.cache_value, packed.cache_count)
    assert cache[0] == packed.bitstring[0]
    whole: bytes = bitstring_tools.unpack(packed.bitstring)
    with_byte_after: bytes = bitstring_tools.unpack(packed.bitstring + b"\xff", len(packed.bitstring))
    assert whole == with_byte_after
    return whole


def bytes_like_inputs() -> bool:
    packed = bitstring_tools.pack(bytearray(b"text"), allow_zero=True)
    back = bitstring_tools.unpack(memoryview(packed.bitstring))
    return bitstring_tools.verify(array.array("B", packed.bitstring), back, byte_after=0, exact=True)


def refusal(stored: bytes) -> str:
    try:
        return bitstring_tools.unpack(stored, len(stored) + 1).hex()
    except BitstringError as error:
        code: int = error.code
        if code == bitstring_tools.ERROR_LENGTH:
            return "too long"
        return {bitstring_tools.ERROR_MEMORY: "memory"}.get(code, str(error))


def versions() -> str:
    return bitstring_tools.library_version() + " " + bitstring_tools.__version__


def wrong_uses() -> None:
    bitstring_tools.pack("text")  # type: ignore[arg-type]
    bitstring_tools.pack(b"text", True)  # type: ignore[misc]
    bitstring_tools.unpack(b"\x00\xff", "2")  # type: ignore[arg-type]
    length: str = bitstring_tools.unpack(b"\x00\xff")  # type: ignore[assignment]
    bitstring_tools.verify(b"\x00\xff", b"", byte_after=None)  # type: ignore[arg-type]
    bitstring_tools.pack(b"").bitstring = b""  # type: ignore[misc]
    bitstring_tools.ctypes  # type: ignore[attr-defined]
    print(length)
