"""The calls into the shared library of the C interface (bitstring/bitstring.h),
through ctypes.  The package's __init__ makes the public names of it."""

from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Callable, NamedTuple

if TYPE_CHECKING:
    from _typeshed import ReadableBuffer

# The library's return codes, as bitstring.h names them without BITSTRING_.
OK = 0
ERROR_ARGUMENT = -1
ERROR_CAPACITY = -2
ERROR_LENGTH = -3
ERROR_MISMATCH = -4
ERROR_MEMORY = -5
ERROR_INTERNAL = -6
ERROR_TOO_LARGE = -7

_ALLOW_ZERO = 1
_OPTIMAL = 2


class _Info(ctypes.Structure):
    _fields_ = [
        ("cache_value", ctypes.c_uint8),
        ("cache_count", ctypes.c_size_t),
        ("length", ctypes.c_size_t),
    ]


def _load_library() -> ctypes.CDLL:
    name = "bitstring.dll" if os.name == "nt" else "libbitstring.so.1"
    library = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(__file__)), name))
    bytes_in = ctypes.c_char_p
    bytes_out = ctypes.c_void_p
    size = ctypes.c_size_t
    library.bitstring_pack.argtypes = [bytes_in, size, ctypes.c_uint, bytes_out, size, ctypes.POINTER(_Info)]
    library.bitstring_unpack.argtypes = [bytes_in, size, size, bytes_out, size, ctypes.POINTER(size)]
    library.bitstring_verify.argtypes = [bytes_in, size, ctypes.c_uint8, bytes_in, size, ctypes.c_int]
    library.bitstring_pack_bound.argtypes = [size, ctypes.c_uint]
    library.bitstring_unpack_bound.argtypes = [size]
    library.bitstring_pack_bound.restype = size
    library.bitstring_unpack_bound.restype = size
    library.bitstring_version.argtypes = []
    library.bitstring_error_message.argtypes = [ctypes.c_int]
    for function in (library.bitstring_pack, library.bitstring_unpack, library.bitstring_verify):
        function.restype = ctypes.c_int
    library.bitstring_version.restype = ctypes.c_char_p
    library.bitstring_error_message.restype = ctypes.c_char_p
    return library


_library = _load_library()

# A bytes object the library writes into, made without zero-filling it and
# cut to what was written without copying it: the only copy of a result is
# the one the library makes into it.  (CPython's own functions for bytes of
# unknown content; a large one lies in pages the system hands out only when
# written, so room that stays unused costs address space, not memory.)  The
# object is held by its address alone until it is cut, as cutting it may
# move it.
_python = ctypes.pythonapi
_new_bytes = _python.PyBytes_FromStringAndSize
_new_bytes.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]
_new_bytes.restype = ctypes.c_void_p
_bytes_address = _python.PyBytes_AsString
_bytes_address.argtypes = [ctypes.c_void_p]
_bytes_address.restype = ctypes.c_void_p
_cut_bytes = _python._PyBytes_Resize
_cut_bytes.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_ssize_t]
_cut_bytes.restype = ctypes.c_int
_release = _python.Py_DecRef
_release.argtypes = [ctypes.c_void_p]
_release.restype = None


class BitstringError(Exception):
    """A call the library refused; ``code`` is its return code (one of the
    ERROR_ constants) and the message the library's text for it."""

    code: int

    def __init__(self, code: int) -> None:
        self.code = code
        super().__init__(_library.bitstring_error_message(code).decode("ascii"))


class Packed(NamedTuple):
    """A packed block: the whole bitstring (cache byte, token bytes, final
    byte; its length is ``len(bitstring)``), the cache value (its first
    byte) and how often that value occurs among the data's deltas (the true
    count: the repacker prints it modulo 0x10000)."""

    bitstring: bytes
    cache_value: int
    cache_count: int


def _as_bytes(data: ReadableBuffer, name: str) -> bytes:
    """The bytes of a bytes-like object; TypeError for anything else."""
    if isinstance(data, bytes):
        return data
    try:
        return memoryview(data).tobytes()
    except TypeError:
        raise TypeError(f"{name} must be a bytes-like object, not {type(data).__name__}") from None


def _check(code: int) -> None:
    if code != OK:
        raise BitstringError(code)


def _written_bytes(capacity: int, call: Callable[[int], int]) -> bytes:
    """The bytes that ``call`` writes at the address it is given, into room
    for ``capacity`` bytes; ``call`` returns how many it wrote."""
    reference = ctypes.c_void_p(_new_bytes(None, capacity))
    try:
        written = call(_bytes_address(reference))
        _cut_bytes(ctypes.byref(reference), written)
        result: bytes = ctypes.cast(reference, ctypes.py_object).value  # a reference of Python's own
        return result
    finally:
        _release(reference)  # ours (none when the cut failed)


def pack(
    data: ReadableBuffer, *, allow_zero: bool = False, optimal: bool = False, smallest: bool = False
) -> Packed:
    """Pack the bytes of ``data`` into a bitstring, byte for byte as
    ``repacker`` does (``allow_zero`` is its -0, ``optimal`` its -optimal;
    ``smallest`` is the earlier name of ``optimal``, and either asks for it),
    checked by decoding it again before it is returned.  Returns a Packed.

    In every mode the bitstring decodes back to the whole data.  Empty data
    is the one exception: it packs to 00 FF, which decodes to b"\\x00"."""
    block = _as_bytes(data, "data")
    flags = (_ALLOW_ZERO if allow_zero else 0) | (_OPTIMAL if optimal or smallest else 0)
    info = _Info()
    capacity = int(_library.bitstring_pack_bound(len(block), flags))
    if capacity == 0:
        raise BitstringError(ERROR_TOO_LARGE)

    def call(out: int) -> int:
        _check(_library.bitstring_pack(block, len(block), flags, out, capacity, ctypes.byref(info)))
        return int(info.length)

    return Packed(_written_bytes(capacity, call), info.cache_value, info.cache_count)


def unpack(stored: ReadableBuffer, length: int | None = None) -> bytes:
    """Decode the bitstring at the start of ``stored``, ``length`` bytes
    long (cache byte included; by default the whole of ``stored``), exactly
    as ``unpacker`` decodes the image bytes from its source on: the token
    that loads the bitstring's last byte may read the byte after it,
    ``stored[length]`` when ``stored`` holds it (FF when not).  A length of
    1 or less gives b"".  Returns the data: for a bitstring that pack()
    made, the whole data it was given.

    Raises BitstringError when ``length`` runs past ``stored``."""
    source = _as_bytes(stored, "stored")
    if length is None:
        length = len(source)
    if length < 0:
        raise ValueError("length must not be negative")
    # No more room than what is stored can decode to (a length past it is refused).
    capacity = int(_library.bitstring_unpack_bound(min(length, len(source))))
    produced = ctypes.c_size_t(0)

    def call(out: int) -> int:
        _check(_library.bitstring_unpack(source, len(source), length, out, capacity, ctypes.byref(produced)))
        return produced.value

    return _written_bytes(capacity, call)


def verify(bitstring: ReadableBuffer, data: ReadableBuffer, *, byte_after: int = 0xFF, exact: bool = False) -> bool:
    """Whether the whole ``bitstring`` decodes, as ``unpacker`` decodes it
    with its own length and ``byte_after`` after it (the image byte that
    follows it; FF when it ends the image), back to the whole of ``data``.
    This is the repacker's check before it writes.  Returns True or False.

    ``exact`` is kept for existing callers and changes nothing: earlier
    versions let it be False to accept data short of up to 7 trailing
    bytes.  Empty data passes."""
    whole = _as_bytes(bitstring, "bitstring")
    block = _as_bytes(data, "data")
    if not 0 <= byte_after <= 0xFF:
        raise ValueError("byte_after must be a byte value, 0 to 255")
    code = _library.bitstring_verify(whole, len(whole), byte_after, block, len(block), 1 if exact else 0)
    if code == ERROR_MISMATCH:
        return False
    _check(code)
    return True


def library_version() -> str:
    """The version of the shared library, "MAJOR.MINOR.PATCH"."""
    version: bytes = _library.bitstring_version()
    return version.decode("ascii")
