"""Pack data into bitstrings and unpack them again.

The bitstring is the compressed form in which a block of data lies in a
262160-byte ROM image.  This package calls the shared library of the
format's C interface (bitstring/bitstring.h), which its wheel carries, so
the bytes are those of the ``repacker`` and ``unpacker`` programs:

    >>> import bitstring_tools
    >>> packed = bitstring_tools.pack(bytes([5, 5, 5, 5, 5, 5]))
    >>> packed.bitstring.hex(), packed.cache_value, packed.cache_count
    ('05bd87', 5, 1)
    >>> bitstring_tools.unpack(packed.bitstring)
    b'\\x05\\x05\\x05\\x05\\x05\\x05'

Every function takes any bytes-like object (bytes, bytearray, memoryview,
array.array of bytes) and raises BitstringError, with the library's message,
when the library refuses a call; its ``code`` is one of the ERROR_
constants.  The calls keep no state and release the global interpreter
lock while they run, so threads may call them at once.
"""

from __future__ import annotations

import importlib.metadata as _metadata

from ._library import (
    ERROR_ARGUMENT,
    ERROR_CAPACITY,
    ERROR_INTERNAL,
    ERROR_LENGTH,
    ERROR_MEMORY,
    ERROR_MISMATCH,
    ERROR_TOO_LARGE,
    OK,
    BitstringError,
    Packed,
    library_version,
    pack,
    unpack,
    verify,
)

__all__ = [
    "BitstringError",
    "Packed",
    "pack",
    "unpack",
    "verify",
    "library_version",
    "OK",
    "ERROR_ARGUMENT",
    "ERROR_CAPACITY",
    "ERROR_LENGTH",
    "ERROR_MISMATCH",
    "ERROR_MEMORY",
    "ERROR_TOO_LARGE",
    "ERROR_INTERNAL",
]
try:
    # The installed package's version: the project's (VERSION).
    __version__ = _metadata.version(__name__)
except _metadata.PackageNotFoundError:  # not installed: the library's own
    __version__ = library_version()

# The classes show as the package's own, as they are documented.
BitstringError.__module__ = Packed.__module__ = __name__


def __dir__() -> list[str]:
    return [*__all__, "__version__"]
