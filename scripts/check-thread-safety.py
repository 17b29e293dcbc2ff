#!/usr/bin/env python3
"""Checks the thread-safety annotations with clang's -Wthread-safety.

g++ ignores the annotations of platform/core/ThreadAnnotations.hpp, so this compiles, with
clang in -fsyntax-only mode and the main build's flags, every translation unit where they
matter:
- every source of platform/core (the annotated mutex lives there);
- every source whose own text, or whose same-named header, uses an annotation;
- every source that takes our locks itself;
- every source that includes, directly or through other headers, an annotated header with
  templates, whose code clang analyses only where it is instantiated.
Other sources only call annotated classes from outside, where only their private mutexes
are named, so there is nothing for the analysis to check there.

The files are found anew on each run, so new and renamed files are checked without a list.
Prints each file checked and every diagnostic; exits 1 when clang warns or fails on any.
Names the sources that would need the check but are not in the main build (none is
skipped unsaid).
Needs build/compile_commands.json, so it runs after the main build (generated headers).

Usage: check-thread-safety.py [-j JOBS] [--build DIR] [--clang CLANG++]
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ANNOTATION = re.compile(
    r"\bQUEDRA_(GUARDED_BY|PT_GUARDED_BY|REQUIRES|REQUIRES_SHARED|EXCLUDES|ACQUIRE|ACQUIRE_SHARED"
    r"|RELEASE|RELEASE_SHARED|CAPABILITY|SCOPED_CAPABILITY|NO_THREAD_SAFETY_ANALYSIS)\b"
)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LOCKS = re.compile(r"\b(Mutex|SharedMutex|MutexLock|WriterLock|ReaderLock)\b")
TEMPLATE = re.compile(r"^\s*template\s*<", re.MULTILINE)
# Where the macros are defined; using it alone annotates nothing.
DEFINITIONS = "platform/core/ThreadAnnotations.hpp"
ALWAYS = "platform/core/"
# g++ options clang rejects or warns about as unknown.
GCC_ONLY = {"-Wno-restrict"}
CHECK_FLAGS = ["-fsyntax-only", "-Wthread-safety", "-Wthread-safety-beta", "-Werror=thread-safety"]
SOURCE = (".cpp", ".cc", ".c")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Includes:
    """Resolves quoted includes against the including folder, then the project's include
    folders, and remembers which files use annotations."""

    def __init__(self, folders):
        self.folders = folders
        self.direct = {}
        self.annotated = {}

    def resolve(self, including, name):
        for folder in [os.path.dirname(including)] + self.folders:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None

    def children(self, path):
        if path not in self.direct:
            found = (self.resolve(path, name) for name in INCLUDE.findall(read(path)))
            self.direct[path] = [p for p in found if p]
        return self.direct[path]

    def uses_annotations(self, path):
        if path not in self.annotated:
            self.annotated[path] = not path.endswith(DEFINITIONS) and bool(ANNOTATION.search(read(path)))
        return self.annotated[path]

    def reaches_annotated_template(self, source):
        seen, todo = {source}, [source]
        while todo:
            for child in self.children(todo.pop()):
                if child not in seen:
                    if self.uses_annotations(child) and TEMPLATE.search(read(child)):
                        return True
                    seen.add(child)
                    todo.append(child)
        return False


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def clang_command(clang, entry):
    """The main build's command with clang in place of g++, nothing written and the analysis on."""
    args = arguments(entry)[1:]
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg == "-c" or arg in GCC_ONLY or arg.startswith("-o"):
            continue
        else:
            kept.append(arg)
    return [clang] + kept + CHECK_FLAGS


def include_folders(entries):
    folders = []
    for entry in entries:
        args = arguments(entry)
        for i, arg in enumerate(args):
            folder = None
            if arg in ("-I", "-iquote") and i + 1 < len(args):
                folder = args[i + 1]
            elif arg.startswith("-I") and len(arg) > 2:
                folder = arg[2:]
            if folder and os.path.isabs(folder) and folder not in folders and not folder.startswith("/usr/"):
                folders.append(folder)
    return folders


def needs_check(includes, source):
    relative = os.path.relpath(source, ROOT)
    header = os.path.splitext(source)[0] + ".hpp"
    return (
        relative.startswith(ALWAYS)
        or includes.uses_annotations(source)
        or includes.uses_annotations(header)
        or LOCKS.search(read(source))
        or includes.reaches_annotated_template(source)
    )


def project_sources(build):
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = [
            name
            for name in subfolders
            if not name.startswith(".") and os.path.join(folder, name) != build and not name.startswith("build")
        ]
        for name in files:
            if name.endswith(SOURCE):
                yield os.path.join(folder, name)


def select(entries, build):
    """The entries to check, and the sources that would need a check but have no entry."""
    includes = Includes(include_folders(entries))
    chosen, built = [], set()
    for entry in entries:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        built.add(source)
        relative = os.path.relpath(source, ROOT)
        if relative.startswith(".."):
            continue  # generated sources in the build folder carry no annotations of ours
        if needs_check(includes, source):
            chosen.append((relative, entry))
    unbuilt = [
        os.path.relpath(source, ROOT)
        for source in project_sources(build)
        if source not in built and needs_check(includes, source)
    ]
    return sorted(chosen, key=lambda pair: pair[0]), sorted(unbuilt)


def check(clang, relative, entry):
    command = clang_command(clang, entry)
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    output = (result.stdout + result.stderr).strip()
    return relative, result.returncode, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--clang", default=shutil.which("clang++") or shutil.which("clang++-14"))
    options = parser.parse_args()

    database = os.path.join(options.build, "compile_commands.json")
    if not os.path.isfile(database):
        sys.exit(f"thread safety: no {database}; build first (scripts/build.sh)")
    if not options.clang:
        sys.exit("thread safety: no clang++ found (scripts/install-deps.sh installs it)")
    with open(database) as f:
        entries = json.load(f)

    started = time.monotonic()
    chosen, unbuilt = select(entries, os.path.abspath(options.build))
    failed = []
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        results = pool.map(lambda pair: check(options.clang, *pair), chosen)
        for relative, status, output in results:
            # Any diagnostic fails the check, not only errors: a TU clang merely warns about
            # may hide what the analysis would say.
            ok = status == 0 and not output
            print(f"{'ok  ' if ok else 'FAIL'} {relative}", flush=True)
            if not ok:
                print(output, flush=True)
                failed.append(relative)

    seconds = time.monotonic() - started
    for relative in unbuilt:
        print(f"not in the main build, not checked: {relative}")
    if failed:
        print(f"thread safety: {len(failed)} of {len(chosen)} files failed ({seconds:.0f} s):")
        for relative in failed:
            print(f"  {relative}")
        return 1
    print(f"thread safety: {len(chosen)} files pass clang -Wthread-safety ({seconds:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
