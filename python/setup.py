# The wheel carries the shared library, so it is made for one platform
# (py3-none-<platform>, its files at the top as for a compiled module): any
# Python 3 there loads the library through ctypes.
from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel


class WithSharedLibrary(Distribution):
    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(distclass=WithSharedLibrary, cmdclass={"bdist_wheel": PlatformWheel})
