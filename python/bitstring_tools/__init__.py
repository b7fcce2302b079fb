"""Pack data into bitstrings and unpack them again.

The bitstring is the compressed form in which a block of data lies in a
262160-byte ROM image.  This package calls the shared library of the
format's C interface (bitstring/bitstring.h), which its wheel carries, so
the bytes are those of the ``repacker`` and ``unpacker`` programs:

    >>> import bitstring_tools
    >>> packed = bitstring_tools.pack(bytes([5, 5, 5, 5, 5, 5]))
    >>> packed.bitstring.hex(), packed.cache_value, packed.cache_count
    ('05bd87', 5, 1)
    >>> bitstring_tools.unpack(packed.bitstring, len(packed.bitstring))
    b'\\x05\\x05\\x05\\x05\\x05\\x05'

Every function takes any bytes-like object (bytes, bytearray, memoryview,
array.array of bytes) and raises BitstringError, with the library's message,
when the library refuses a call.  The calls keep no state and release the
global interpreter lock while they run, so threads may call them at once.
"""

import ctypes
import os
from typing import NamedTuple

__all__ = ["BitstringError", "Packed", "pack", "unpack", "verify", "library_version"]
__version__ = "1.0.0"

_OK = 0
_ERROR_CAPACITY = -2
_ERROR_MISMATCH = -4
_ALLOW_ZERO = 1
_SMALLEST = 2


class _Info(ctypes.Structure):
    _fields_ = [
        ("cache_value", ctypes.c_uint8),
        ("cache_count", ctypes.c_size_t),
        ("length", ctypes.c_size_t),
    ]


def _load_library():
    name = "bitstring.dll" if os.name == "nt" else "libbitstring.so.1"
    library = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(__file__)), name))
    bytes_in = ctypes.c_char_p
    bytes_out = ctypes.POINTER(ctypes.c_char)
    size = ctypes.c_size_t
    library.bitstring_pack.argtypes = [bytes_in, size, ctypes.c_uint, bytes_out, size, ctypes.POINTER(_Info)]
    library.bitstring_unpack.argtypes = [bytes_in, size, size, bytes_out, size, ctypes.POINTER(size)]
    library.bitstring_verify.argtypes = [bytes_in, size, ctypes.c_uint8, bytes_in, size, ctypes.c_int]
    library.bitstring_version.argtypes = []
    library.bitstring_error_message.argtypes = [ctypes.c_int]
    for function in (library.bitstring_pack, library.bitstring_unpack, library.bitstring_verify):
        function.restype = ctypes.c_int
    library.bitstring_version.restype = ctypes.c_char_p
    library.bitstring_error_message.restype = ctypes.c_char_p
    return library


_library = _load_library()


class BitstringError(Exception):
    """A call the library refused; ``code`` is its return code and the
    message the library's text for it."""

    def __init__(self, code):
        self.code = code
        super().__init__(_library.bitstring_error_message(code).decode("ascii"))


class Packed(NamedTuple):
    """A packed block: the whole bitstring (cache byte, token bytes, final
    byte; its length is ``len(bitstring)``), the cache value (its first
    byte) and how often that value occurs among the data's deltas (modulo
    0x10000), as the repacker prints them."""

    bitstring: bytes
    cache_value: int
    cache_count: int


def _as_bytes(data, name):
    """The bytes of a bytes-like object; TypeError for anything else."""
    if isinstance(data, bytes):
        return data
    try:
        return memoryview(data).tobytes()
    except TypeError:
        raise TypeError(f"{name} must be a bytes-like object, not {type(data).__name__}") from None


def _check(code):
    if code != _OK:
        raise BitstringError(code)


def pack(data, *, allow_zero=False, smallest=False):
    """Pack the bytes of ``data`` into a bitstring, byte for byte as
    ``repacker`` does (``allow_zero`` is its -0, ``smallest`` its -optimal),
    checked by decoding it again before it is returned.  Returns a Packed.

    In every mode the bitstring decodes back to the whole data.  Empty data
    is the one exception: it packs to 00 FF, which decodes to b"\\x00"."""
    data = _as_bytes(data, "data")
    flags = (_ALLOW_ZERO if allow_zero else 0) | (_SMALLEST if smallest else 0)
    info = _Info()
    # Every delta costs at most 10 bits, so this room is always enough.
    capacity = 2 + (10 * len(data) + 7) // 8
    out = ctypes.create_string_buffer(capacity)
    _check(_library.bitstring_pack(data, len(data), flags, out, capacity, ctypes.byref(info)))
    return Packed(out.raw[: info.length], info.cache_value, info.cache_count)


def unpack(stored, length):
    """Decode the bitstring at the start of ``stored``, ``length`` bytes
    long (cache byte included), exactly as ``unpacker`` decodes the image
    bytes from its source on: the token that loads the bitstring's last byte
    may read the byte after it, ``stored[length]`` when ``stored`` holds it
    (FF when not).  A length of 1 or less gives b"".  Returns the data:
    for a bitstring that pack() made, the whole data it was given.

    Raises BitstringError when ``length`` runs past ``stored``."""
    stored = _as_bytes(stored, "stored")
    if length < 0:
        raise ValueError("length must not be negative")
    produced = ctypes.c_size_t(0)
    capacity = 8 * length + 64  # enough but for long copies, which take a second call
    while True:
        out = ctypes.create_string_buffer(max(capacity, 1))
        code = _library.bitstring_unpack(stored, len(stored), length, out, capacity, ctypes.byref(produced))
        if code != _ERROR_CAPACITY:
            break
        capacity = produced.value
    _check(code)
    return out.raw[: produced.value]


def verify(bitstring, data, *, byte_after=0xFF, exact=False):
    """Whether the whole ``bitstring`` decodes, as ``unpacker`` decodes it
    with its own length and ``byte_after`` after it (the image byte that
    follows it; FF when it ends the image), back to the whole of ``data``.
    This is the repacker's check before it writes.  Returns True or False.

    ``exact`` is kept for existing callers and changes nothing: earlier
    versions let it be False to accept data short of up to 7 trailing
    bytes.  Empty data passes."""
    bitstring = _as_bytes(bitstring, "bitstring")
    data = _as_bytes(data, "data")
    if not 0 <= byte_after <= 0xFF:
        raise ValueError("byte_after must be a byte value, 0 to 255")
    code = _library.bitstring_verify(bitstring, len(bitstring), byte_after, data, len(data), 1 if exact else 0)
    if code == _ERROR_MISMATCH:
        return False
    _check(code)
    return True


def library_version():
    """The version of the shared library, "MAJOR.MINOR.PATCH"."""
    return _library.bitstring_version().decode("ascii")
