# The wheel carries the shared library, so it is made for one platform
# (py3-none-<platform>, its files at the top as for a compiled module): any
# Python 3 there loads the library through ctypes.  build_wheel.sh names the
# platform in BITSTRING_WHEEL_PLATFORM (the glibc floor's manylinux tag);
# without it the wheel is tagged for the platform at hand.
import os

from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel


class WithSharedLibrary(Distribution):
    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", os.environ.get("BITSTRING_WHEEL_PLATFORM", platform)


setup(distclass=WithSharedLibrary, cmdclass={"bdist_wheel": PlatformWheel})
