#!/usr/bin/env python3
"""Checks the thread-safety annotations with clang's -Wthread-safety.

g++ ignores the annotations of platform/core/ThreadAnnotations.hpp, so this compiles, with
clang in -fsyntax-only mode and the main build's flags, every translation unit where they
matter:
- every source of platform/core (the annotated mutex lives there);
- every source whose own text, or whose same-named header, uses an annotation;
- every source that takes our locks itself;
- every source that includes, directly or through other headers, an annotated header with a
  template whose code touches what the analysis checks (a guarded member, an annotated
  function, a lock or an annotation): clang analyses a template only where it is instantiated.
Other sources only call annotated classes from outside, where only their private mutexes
are named, so there is nothing for the analysis to check there.

The files are found anew on each run, so new and renamed files are checked without a list.
Prints each file checked and every diagnostic; exits 1 when clang warns or fails on any.
Names the sources that would need the check but are not in the main build (none is
skipped unsaid).
Needs build/compile_commands.json, so it runs after the main build (generated headers). In a
unity build, the sources of one batch that need the check are analysed in one clang run, as
they compile, so the headers they share are parsed once; when that run fails, each is
analysed alone, so that every failing source is named.

Passes are kept by content (--cache, default ~/.cache/quedra/thread-safety): a source (or the
sources of a batch) whose text, project includes, command, clang and installed packages are
those of an earlier pass is not analysed again, in any clone. Failures are always analysed
anew.

Usage: check-thread-safety.py [-j JOBS] [--build DIR] [--clang CLANG++] [--cache DIR]
"""
import argparse
import hashlib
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
GCC_ONLY = {"-Wno-restrict", "-Winvalid-pch", "-fno-reorder-blocks-and-partition"}
CHECK_FLAGS = ["-fsyntax-only", "-Wthread-safety", "-Wthread-safety-beta", "-Werror=thread-safety"]
SOURCE = (".cpp", ".cc", ".c")


GUARDED = re.compile(r"(\w+)\s*(?:\[[^\]]*\]\s*)?QUEDRA_(?:PT_)?GUARDED_BY\b")
ANNOTATED_FUNCTION = re.compile(
    r"(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?"
    r"QUEDRA_(?:REQUIRES|REQUIRES_SHARED|EXCLUDES|ACQUIRE|ACQUIRE_SHARED|RELEASE|RELEASE_SHARED)\b"
)
CAPABILITY_MEMBER = re.compile(r"\b(?:Mutex|SharedMutex)\s+(\w+)")
IDENTIFIER = re.compile(r"\b\w+\b")


def template_bodies(text):
    """The text of each template's body (a class template's whole class); None when a brace
    does not close, which the caller takes as touching everything."""
    for match in TEMPLATE.finditer(text):
        start = text.find("{", match.end())
        if start < 0:
            return
        if 0 <= text.find(";", match.end()) < start:
            continue  # a declaration
        depth = 0
        for end in range(start, len(text)):
            depth += {"{": 1, "}": -1}.get(text[end], 0)
            if depth == 0:
                yield text[start : end + 1]
                break
        else:
            yield None


def touches_checked(text):
    checked = set(GUARDED.findall(text)) | set(ANNOTATED_FUNCTION.findall(text)) | set(CAPABILITY_MEMBER.findall(text))
    for body in template_bodies(text):
        if body is None or ANNOTATION.search(body) or LOCKS.search(body):
            return True
        if not checked.isdisjoint(IDENTIFIER.findall(body)):
            return True
    return False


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
        self.checked_template = {}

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

    def closure(self, source):
        """The source and every project file it includes, directly or not."""
        seen, todo = {source}, [source]
        while todo:
            for child in self.children(todo.pop()):
                if child not in seen:
                    seen.add(child)
                    todo.append(child)
        return sorted(seen)

    def uses_annotations(self, path):
        if path not in self.annotated:
            self.annotated[path] = not path.endswith(DEFINITIONS) and bool(ANNOTATION.search(read(path)))
        return self.annotated[path]

    def has_checked_template(self, path):
        """Whether an annotated header has a template whose body touches a guarded member, an
        annotated function, a lock or an annotation. A template that touches none of them (a
        logging helper of an annotated class) gives the analysis nothing to check where it is
        instantiated."""
        if path not in self.checked_template:
            self.checked_template[path] = self.uses_annotations(path) and touches_checked(read(path))
        return self.checked_template[path]

    def reaches_annotated_template(self, source):
        seen, todo = {source}, [source]
        while todo:
            for child in self.children(todo.pop()):
                if child not in seen:
                    if self.has_checked_template(child):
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
        elif kept and kept[-1] == "-include" and arg.endswith("cmake_pch.hxx"):
            kept.pop()  # g++'s precompiled header; clang reads the source's own includes
        else:
            kept.append(arg)
    return [clang] + kept + CHECK_FLAGS


UNITY = re.compile(r"/Unity/unity_[^/]*\.(cxx|c)$")
UNITY_MEMBER = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def unbatched(entries):
    """The database with each unity batch (a build with QUEDRA_UNITY) replaced by one entry per
    source it includes, with the batch's command: clang checks every source on its own."""
    result = []
    for entry in entries:
        batch = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if not UNITY.search(batch):
            result.append(entry)
            continue
        args = arguments(entry)
        for member in UNITY_MEMBER.findall(read(batch)):
            member = os.path.normpath(os.path.join(os.path.dirname(batch), member))
            swapped = [member if arg in (entry["file"], batch) else arg for arg in args]
            result.append({"directory": entry["directory"], "file": member, "arguments": swapped,
                           "batch": batch})
    return result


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


def system_state(clang):
    """What the system headers and the compiler are: clang's version and the installed
    packages' list, which changes whenever a package (and so a header) does."""
    version = subprocess.run([clang, "--version"], capture_output=True, text=True).stdout
    digest = hashlib.sha256(version.encode())
    try:
        with open("/var/lib/dpkg/status", "rb") as f:
            digest.update(f.read())
    except OSError:
        digest.update(str(time.time()).encode())  # nothing to go by: never reuse a result
    return digest.hexdigest()


def cache_key(includes, state, command, entry, build):
    """A pass is kept under the hash of everything the result depends on: the command (with
    the checkout and build folders left out, so another clone shares it), the system, and the
    contents of the source and of every project file it reaches."""
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    digest = hashlib.sha256(state.encode())
    for arg in command[1:]:
        digest.update(arg.replace(build, "<build>").replace(ROOT, "<root>").encode() + b"\0")
    for path in includes.closure(source):
        digest.update(path.replace(build, "<build>").replace(ROOT, "<root>").encode() + b"\0")
        digest.update(read(path).encode() + b"\0")
    return digest.hexdigest()


def analyse(clang, entry, cache, key, name):
    """Runs clang on one entry unless a pass is kept under key; (status, output, cached)."""
    marker = os.path.join(cache, key) if cache else None
    if marker and os.path.exists(marker):
        return 0, "", True
    command = clang_command(clang, entry)
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    output = (result.stdout + result.stderr).strip()
    if marker and result.returncode == 0 and not output:
        os.makedirs(cache, exist_ok=True)
        with open(marker, "w") as f:
            f.write(name + "\n")
    return result.returncode, output, False


def check(clang, relative, entry, cache, key):
    return (relative, *analyse(clang, entry, cache, key, relative))


def check_together(clang, members, cache, build):
    """Sources of one unity batch that need the check, analysed in one clang run, as the batch
    compiles: the headers they share are parsed once. Their batch keeps them free of clashing
    names. Should the run fail, each is analysed alone, so that failures are named."""
    batch = members[0][1]["batch"]
    key = hashlib.sha256("".join(k for _, _, k in members).encode()).hexdigest()
    together = os.path.join(os.path.dirname(batch), "thread_safety_" + os.path.basename(batch))
    text = "".join(f'#include "{entry["file"]}"\n' for _, entry, _ in members)
    if read(together) != text:
        with open(together, "w") as f:
            f.write(text)
    entry = dict(members[0][1])
    entry["arguments"] = [together if arg == entry["file"] else arg for arg in entry["arguments"]]
    entry["file"] = together
    status, output, cached = analyse(clang, entry, cache, key, os.path.relpath(batch, build))
    if status == 0 and not output:
        return [(relative, 0, "", cached) for relative, _, _ in members]
    return [check(clang, relative, entry, cache, k) for relative, entry, k in members]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--clang", default=shutil.which("clang++") or shutil.which("clang++-14"))
    default_cache = os.environ.get("QUEDRA_CHECK_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "quedra", "thread-safety")
    parser.add_argument("--cache", default=default_cache,
                        help="where passes are kept by content (default %(default)s); empty: none")
    options = parser.parse_args()

    database = os.path.join(options.build, "compile_commands.json")
    if not os.path.isfile(database):
        sys.exit(f"thread safety: no {database}; build first (scripts/build.sh)")
    if not options.clang:
        sys.exit("thread safety: no clang++ found (scripts/install-deps.sh installs it)")
    with open(database) as f:
        entries = unbatched(json.load(f))

    started = time.monotonic()
    build = os.path.abspath(options.build)
    chosen, unbuilt = select(entries, build)
    # A source whose text, includes, command and system are those of an earlier pass is not
    # analysed again: a rerun costs seconds, and only changed sources reach clang.
    includes = Includes(include_folders(entries))
    state = system_state(options.clang)
    keyed = [(relative, entry, cache_key(includes, state, clang_command(options.clang, entry), entry, build))
             for relative, entry in chosen]
    failed = []
    reused = 0
    # Members of one unity batch go to clang together; every other source alone.
    runs = {}
    for item in keyed:
        runs.setdefault(item[1].get("batch") or item[0], []).append(item)

    def run(members):
        if len(members) > 1:
            return check_together(options.clang, members, options.cache, build)
        return [check(options.clang, *members[0][:2], options.cache, members[0][2])]

    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        results = sorted(result for results in pool.map(run, runs.values()) for result in results)
        for relative, status, output, cached in results:
            # Any diagnostic fails the check, not only errors: a TU clang merely warns about
            # may hide what the analysis would say.
            ok = status == 0 and not output
            reused += cached
            print(f"{'ok  ' if ok else 'FAIL'} {relative}{' (unchanged)' if cached else ''}", flush=True)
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
    print(f"thread safety: {len(chosen)} files pass clang -Wthread-safety, {reused} of them unchanged since"
          f" an earlier pass ({seconds:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
