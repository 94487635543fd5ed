#!/usr/bin/env python3
"""Installs the build into a temporary prefix and builds the example
programs of tests/api/example outside the tree against it: with CMake's
find_package(drift) (the shared library, the static one, and a C program
over ipamir.h) and with pkg-config (the C++ program, and the C program
linked with -static through the private libraries); runs each and checks
its answer.

usage: installed_package.py BUILD_DIR CMAKE CXX CC [FLAG...]
(FLAGs are compile and link flags the library's build needs, e.g. a sanitizer.)
Exits 77 (skipped) after the CMake part when pkg-config is not installed."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ANSWER = "optimum 3 1 -2"
IPAMIR_ANSWER = "30 3 1 -2"


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"failed ({r.returncode}): {' '.join(cmd)}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def check(program, expected, env=None):
    out = run([program], env=env).strip()
    if out != expected:
        sys.exit(f"{program}: printed {out!r}, expected {expected!r}")


def main():
    build, cmake, cxx, cc = sys.argv[1:5]
    flags = " ".join(sys.argv[5:])
    with tempfile.TemporaryDirectory(prefix="drift-package-") as tmp:
        prefix = os.path.join(tmp, "prefix")
        run([cmake, "--install", build, "--prefix", prefix])
        for f in ["include/drift/drift.h", "include/drift/ipamir.h", "lib/libdrift.a", "lib/libdrift.so",
                  "lib/pkgconfig/drift.pc", "lib/cmake/drift/driftConfig.cmake"]:
            if not os.path.exists(os.path.join(prefix, f)):
                sys.exit(f"not installed: {f}")

        source = os.path.join(tmp, "example")
        shutil.copytree(os.path.join(HERE, "example"), source)
        binary = os.path.join(tmp, "example-build")
        run([cmake, "-S", source, "-B", binary, f"-DCMAKE_PREFIX_PATH={prefix}",
             f"-DCMAKE_CXX_COMPILER={cxx}", f"-DCMAKE_C_COMPILER={cc}",
             f"-DCMAKE_CXX_FLAGS={flags}", f"-DCMAKE_C_FLAGS={flags}", f"-DCMAKE_EXE_LINKER_FLAGS={flags}"])
        run([cmake, "--build", binary, "-j", "2"])
        check(os.path.join(binary, "example_shared"), ANSWER)
        check(os.path.join(binary, "example_static"), ANSWER)
        check(os.path.join(binary, "example_ipamir"), IPAMIR_ANSWER)

        if shutil.which("pkg-config") is None:
            print("pkg-config not installed: its part is skipped")
            sys.exit(77)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        pc = run(["pkg-config", "--cflags", "--libs", "drift"], env=env).split()
        program = os.path.join(tmp, "example_pc")
        run([cxx, "-std=c++17", *flags.split(), os.path.join(source, "example.cpp"), "-o", program, *pc], env=env)
        check(program, ANSWER, env=dict(env, LD_LIBRARY_PATH=os.path.join(prefix, "lib")))
        # Linked statically, a C program needs the library's C++ runtime and
        # libm from Libs.private (a sanitizer's runtime has no static form).
        if not flags:
            static_pc = run(["pkg-config", "--static", "--cflags", "--libs", "drift"], env=env).split()
            program = os.path.join(tmp, "example_ipamir_static")
            run([cc, "-static", os.path.join(source, "example_ipamir.c"), "-o", program, *static_pc], env=env)
            check(program, IPAMIR_ANSWER)
    print("installed package: CMake and pkg-config examples built and answered")


if __name__ == "__main__":
    main()
