#!/usr/bin/env python3
"""Checks that includes run one way through the tree.

- A package includes only packages below it (platform <- text_processing <- Tallow <- Susurra,
  text_processing <- Rivulet, everything <- Quedra).
- No two folders of a package include each other, directly or through others. This holds at
  every level of the tree: a folder together with everything below it counts as one node, and
  two such nodes of one depth (neither contains the other) must not include each other,
  directly or through other nodes of that depth. A folder may include its ancestors.
- A folder's detail/ is included only from that folder and below it.
- Nothing includes the application's composition root (Quedra/app/).
- The long-audio driver includes no recognizer.
- The application includes of the speech package only the public surface its README lists.

Prints every violation and exits 1 when there is one. Usage: check-includes.py [REPO]
"""
import os
import re
import sys
from collections import defaultdict

PACKAGES = ["platform", "text_processing", "Tallow", "Susurra", "Rivulet", "Quedra"]
# What each package may include besides itself.
ALLOWED = {
    "platform": set(),
    "text_processing": {"platform"},
    "Tallow": {"platform"},
    "Susurra": {"Tallow", "platform"},
    "Rivulet": {"text_processing", "platform"},
    "Quedra": {"Rivulet", "Susurra", "Tallow", "text_processing", "platform"},
}
# (including folder prefix, forbidden included prefix, why)
FORBIDDEN = [
    ("Rivulet/asr/longaudio/", "Rivulet/asr/parakeet/", "the long-audio driver includes no recognizer"),
    ("Rivulet/asr/streaming/multilingual/", "Rivulet/asr/parakeet/", "no model family includes another"),
    ("Rivulet/asr/parakeet/", "Rivulet/asr/streaming/multilingual/", "no model family includes another"),
    ("Rivulet/asr/unified/", "Rivulet/asr/parakeet/", "no recognizer family includes another"),
    ("Rivulet/asr/parakeet/", "Rivulet/asr/unified/", "no recognizer family includes another"),
    ("Rivulet/asr/canary/", "Rivulet/asr/parakeet/", "no recognizer family includes another"),
    ("Rivulet/asr/canary/", "Rivulet/asr/unified/", "no recognizer family includes another"),
    ("Rivulet/asr/unified/", "Rivulet/asr/canary/", "no recognizer family includes another"),
    ("Rivulet/asr/parakeet/", "Rivulet/asr/canary/", "no recognizer family includes another"),
    ("Rivulet/diarization/", "Rivulet/asr/canary/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/cohere/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/longaudio/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/paraformer/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/parakeet/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/sensevoice/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/streaming/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/asr/unified/", "the diarizers include no recognizer family"),
    ("Rivulet/diarization/", "Rivulet/vad/", "no model family includes another"),
    ("Rivulet/diarization/", "Rivulet/tts/", "no model family includes another"),
    ("Rivulet/diarization/offline/", "Rivulet/diarization/online/", "no diarizer includes another"),
    ("Rivulet/diarization/online/", "Rivulet/diarization/offline/", "no diarizer includes another"),
    ("Rivulet/diarization/offline/", "Rivulet/diarization/campplus/", "no diarizer includes another"),
    ("Rivulet/diarization/sortformer/", "Rivulet/diarization/lseend/", "no diarizer family includes another"),
    ("Rivulet/diarization/lseend/", "Rivulet/diarization/sortformer/", "no diarizer family includes another"),
    ("Rivulet/diarization/sortformer/", "Rivulet/diarization/online/", "no diarizer family includes another"),
    ("Rivulet/diarization/lseend/", "Rivulet/diarization/online/", "no diarizer family includes another"),
    ("Rivulet/diarization/sortformer/", "Rivulet/diarization/campplus/", "no diarizer family includes another"),
    ("Rivulet/diarization/lseend/", "Rivulet/diarization/campplus/", "no diarizer family includes another"),
    ("Rivulet/diarization/timeline/", "Rivulet/diarization/sortformer/", "no diarizer family includes another"),
    ("Rivulet/diarization/timeline/", "Rivulet/diarization/lseend/", "no diarizer family includes another"),
    ("Rivulet/vad/", "Rivulet/asr/parakeet/", "no model family includes another"),
    ("Rivulet/vad/", "Rivulet/asr/streaming/", "no model family includes another"),
    ("Rivulet/vad/", "Rivulet/asr/longaudio/", "no model family includes a driver"),
    ("Rivulet/asr/", "Rivulet/vad/", "no model family includes another"),
    ("Quedra/speech/parakeet/", "Quedra/speech/whisper/", "no model family includes another"),
    ("Quedra/speech/whisper/", "Quedra/speech/parakeet/", "no model family includes another"),
    ("Quedra/speech/parakeet/", "Quedra/speech/registry/", "a model family includes only the shared speech headers"),
    ("Quedra/speech/whisper/", "Quedra/speech/registry/", "a model family includes only the shared speech headers"),
    ("Rivulet/tts/common/", "Rivulet/asr/", "the synthesis front end includes no recognizer"),
    ("Rivulet/asr/", "Rivulet/tts/", "no recognizer includes the synthesis side"),
    ("Rivulet/tts/kokoro/", "Rivulet/asr/", "the synthesis engines include no recognizer"),
    ("Rivulet/tts/kokoro/", "Rivulet/vad/", "no model family includes another"),
    ("Rivulet/tts/kokoro/", "Rivulet/diarization/", "no model family includes another"),
    ("Rivulet/tts/common/", "Rivulet/tts/kokoro/", "the shared front end includes no engine"),
    ("Rivulet/tts/common/", "Rivulet/tts/mandarin/", "the shared front end includes no engine"),
    ("Rivulet/tts/mandarin/", "Rivulet/tts/kokoro/", "the Mandarin front end serves the engine, not the other way"),
    ("Rivulet/tts/mandarin/", "Rivulet/asr/", "the synthesis front ends include no recognizer"),
    ("Rivulet/tts/supertonic/", "Rivulet/tts/luxtts/", "no synthesis engine includes another"),
    ("Rivulet/tts/luxtts/", "Rivulet/tts/supertonic/", "no synthesis engine includes another"),
    ("Rivulet/tts/common/", "Rivulet/tts/supertonic/", "the shared front end includes no engine"),
    ("Rivulet/tts/common/", "Rivulet/tts/luxtts/", "the shared front end includes no engine"),
    ("Rivulet/tts/kokoro/", "Rivulet/tts/supertonic/", "no synthesis engine includes another"),
    ("Rivulet/tts/kokoro/", "Rivulet/tts/luxtts/", "no synthesis engine includes another"),
    ("Rivulet/tts/kokoro/", "Rivulet/tts/styletts2/", "no synthesis engine includes another"),
    ("Rivulet/tts/kokoro/", "Rivulet/tts/brindle/", "no synthesis engine includes another"),
    ("Rivulet/tts/supertonic/", "Rivulet/tts/kokoro/", "no synthesis engine includes another"),
    ("Rivulet/tts/supertonic/", "Rivulet/tts/styletts2/", "no synthesis engine includes another"),
    ("Rivulet/tts/supertonic/", "Rivulet/tts/brindle/", "no synthesis engine includes another"),
    ("Rivulet/tts/supertonic/", "Rivulet/tts/mandarin/", "no synthesis engine includes another"),
    ("Rivulet/tts/luxtts/", "Rivulet/tts/kokoro/", "no synthesis engine includes another"),
    ("Rivulet/tts/luxtts/", "Rivulet/tts/styletts2/", "no synthesis engine includes another"),
    ("Rivulet/tts/luxtts/", "Rivulet/tts/brindle/", "no synthesis engine includes another"),
    ("Rivulet/tts/luxtts/", "Rivulet/tts/mandarin/", "no synthesis engine includes another"),
    ("Rivulet/tts/styletts2/", "Rivulet/tts/kokoro/", "no synthesis engine includes another"),
    ("Rivulet/tts/styletts2/", "Rivulet/tts/supertonic/", "no synthesis engine includes another"),
    ("Rivulet/tts/styletts2/", "Rivulet/tts/luxtts/", "no synthesis engine includes another"),
    ("Rivulet/tts/styletts2/", "Rivulet/tts/mandarin/", "no synthesis engine includes another"),
    ("Rivulet/tts/brindle/", "Rivulet/tts/kokoro/", "no synthesis engine includes another"),
    ("Rivulet/tts/brindle/", "Rivulet/tts/supertonic/", "no synthesis engine includes another"),
    ("Rivulet/tts/brindle/", "Rivulet/tts/luxtts/", "no synthesis engine includes another"),
    ("Rivulet/tts/brindle/", "Rivulet/tts/mandarin/", "no synthesis engine includes another"),
    ("Rivulet/tts/mandarin/", "Rivulet/tts/supertonic/", "the Mandarin front end includes no engine"),
    ("Rivulet/tts/mandarin/", "Rivulet/tts/luxtts/", "the Mandarin front end includes no engine"),
    ("Rivulet/tts/mandarin/", "Rivulet/tts/styletts2/", "the Mandarin front end includes no engine"),
    ("Rivulet/tts/common/", "Rivulet/tts/styletts2/", "the shared front end includes no engine"),
    ("Rivulet/tts/mandarin/", "Rivulet/tts/brindle/", "the Mandarin front end includes no engine"),
    ("Rivulet/tts/common/", "Rivulet/tts/brindle/", "the shared front end includes no engine"),
    ("Rivulet/tts/neutts/", "Rivulet/asr/", "the synthesis engines include no recognizer"),
    ("Rivulet/tts/common/", "Rivulet/tts/neutts/", "the shared front end includes no engine"),
    ("Rivulet/tts/mandarin/", "Rivulet/tts/neutts/", "the Mandarin front end includes no engine"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/kokoro/", "no synthesis engine includes another"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/supertonic/", "no synthesis engine includes another"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/luxtts/", "no synthesis engine includes another"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/styletts2/", "no synthesis engine includes another"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/brindle/", "no synthesis engine includes another"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/mandarin/", "no synthesis engine includes another"),
    ("Rivulet/tts/neutts/", "Rivulet/tts/reridavor/", "no synthesis engine includes another"),
    ("Rivulet/tts/kokoro/", "Rivulet/tts/neutts/", "no synthesis engine includes another"),
    ("Rivulet/tts/supertonic/", "Rivulet/tts/neutts/", "no synthesis engine includes another"),
    ("Rivulet/tts/luxtts/", "Rivulet/tts/neutts/", "no synthesis engine includes another"),
    ("Rivulet/tts/styletts2/", "Rivulet/tts/neutts/", "no synthesis engine includes another"),
    ("Rivulet/tts/brindle/", "Rivulet/tts/neutts/", "no synthesis engine includes another"),
    ("Rivulet/tts/reridavor/", "Rivulet/tts/neutts/", "no synthesis engine includes another"),
]
# The alternative recognizer families include no other family and no driver, nor does any of
# those include them.
_ALTERNATIVE_FAMILIES = ["cohere", "paraformer", "sensevoice"]
FORBIDDEN += [
    (f"Rivulet/asr/{a}/", f"Rivulet/asr/{b}/", "no recognizer family includes another")
    for a in _ALTERNATIVE_FAMILIES + ["parakeet", "streaming", "longaudio"]
    for b in _ALTERNATIVE_FAMILIES + ["parakeet", "streaming", "longaudio"]
    if a != b and (a in _ALTERNATIVE_FAMILIES or b in _ALTERNATIVE_FAMILIES)
]
# StyleTTS2 and Brindle share only the synthesis front end.
FORBIDDEN += [
    ("Rivulet/tts/styletts2/", "Rivulet/tts/brindle/", "no synthesis engine includes another"),
    ("Rivulet/tts/brindle/", "Rivulet/tts/styletts2/", "no synthesis engine includes another"),
]
# The codec language-model engine and every other engine keep out of each other.
_RERIDAVOR_PEERS = ["kokoro", "supertonic", "luxtts", "styletts2", "brindle", "mandarin", "neutts"]
FORBIDDEN += [("Rivulet/tts/reridavor/", f"Rivulet/tts/{peer}/", "no synthesis engine includes another")
              for peer in _RERIDAVOR_PEERS]
FORBIDDEN += [(f"Rivulet/tts/{peer}/", "Rivulet/tts/reridavor/", "no synthesis engine includes another")
              for peer in _RERIDAVOR_PEERS + ["common"]]
# The streaming diarizers share the timeline and nothing of each other or the other diarizers.
FORBIDDEN += [
    (f"Rivulet/diarization/{a}/", f"Rivulet/diarization/{b}/", "no diarizer family includes another")
    for a in ["sortformer", "lseend"]
    for b in ["sortformer", "lseend", "offline", "online", "campplus"]
    if a != b
]
# The family registry sits above every family and lists them; nothing includes it, so no family
# and no shared folder comes to depend on the others through it.
FORBIDDEN += [("Rivulet/", "Rivulet/families/", "nothing includes the family registry")]
# The packages whose README lists the headers other packages may include.
SURFACE_PACKAGES = ["Rivulet"]
SURFACE_ROW = re.compile(r"^\|\s*`([^`]+\.hpp)`", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE = (".cpp", ".hpp", ".h", ".c")


def sources(root):
    for package in PACKAGES:
        for folder, _, files in os.walk(os.path.join(root, package)):
            for name in files:
                if name.endswith(SOURCE):
                    path = os.path.relpath(os.path.join(folder, name), root)
                    yield path.replace(os.sep, "/")


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def find_cycles(edges):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(edges.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return result


def depth(folder):
    return folder.count("/") + 1


def subtree_edges(edges, level):
    """The folder edges seen at one depth: each folder stands for its ancestor at `level`."""
    result, origin = defaultdict(set), {}
    for source, targets in edges.items():
        if depth(source) < level:
            continue
        source_node = "/".join(source.split("/")[:level])
        for target in targets:
            if depth(target) < level:
                continue
            target_node = "/".join(target.split("/")[:level])
            if source_node != target_node:
                result[source_node].add(target_node)
                origin.setdefault((source_node, target_node), (source, target))
    return result, origin


def cycle_problems(edges, witnesses, origin, label, known=()):
    """One problem per cycle of `edges` not in `known`; `origin` maps an edge to its folder edge."""
    problems = []
    for cycle in find_cycles(edges):
        if tuple(cycle) in known:
            continue
        members = set(cycle)
        shown = [witnesses[origin[(a, b)]] for a in cycle for b in sorted(edges[a]) if b in members]
        problems.append(f"{label} include each other: " + ", ".join(cycle) + "\n    " + "\n    ".join(shown))
    return problems


def public_surfaces(root):
    surfaces = {}
    for package in SURFACE_PACKAGES:
        readme = os.path.join(root, package, "README.md")
        if os.path.exists(readme):
            with open(readme, encoding="utf-8") as f:
                surfaces[package] = set(SURFACE_ROW.findall(f.read()))
    return surfaces


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    surfaces = public_surfaces(root)
    folder_edges = defaultdict(set)
    witnesses = {}
    for path in sources(root):
        package = path.split("/")[0]
        folder = os.path.dirname(path)
        for target in includes(root, path):
            target_package = target.split("/")[0]
            if target_package not in PACKAGES:
                continue
            if target_package != package and target_package not in ALLOWED[package]:
                problems.append(f"{path}: {package} may not include {target}")
            surface = surfaces.get(target_package)
            if surface is not None and target_package != package and target not in surface:
                problems.append(f"{path}: {target} is not in {target_package}'s public surface (its README)")
            if target.startswith("Quedra/app/") and not path.startswith("Quedra/app/"):
                problems.append(f"{path}: nothing includes the composition root ({target})")
            detail = target.find("/detail/")
            if detail >= 0 and not path.startswith(target[: detail + 1]):
                problems.append(f"{path}: {target} is private to {target[:detail]}/")
            for source_prefix, target_prefix, why in FORBIDDEN:
                if path.startswith(source_prefix) and target.startswith(target_prefix):
                    problems.append(f"{path}: {why} ({target})")
            target_folder = os.path.dirname(target)
            # A folder's detail/ belongs to the folder: count it as the folder itself.
            source_key = re.sub(r"/detail(/.*)?$", "", folder)
            target_key = re.sub(r"/detail(/.*)?$", "", target_folder)
            if target_package == package and source_key != target_key:
                folder_edges[source_key].add(target_key)
                witnesses.setdefault((source_key, target_key), path + " -> " + target)
    identity = {(a, b): (a, b) for a, targets in folder_edges.items() for b in targets}
    problems += cycle_problems(folder_edges, witnesses, identity, "folders")
    # Folders with everything below them, level by level below the packages; a cycle of leaf
    # folders shows up at their own depth too and is reported once, above.
    leaf_cycles = {tuple(cycle) for cycle in find_cycles(folder_edges)}
    deepest = max((depth(folder) for folder in folder_edges), default=0)
    for level in range(2, deepest + 1):
        edges, origin = subtree_edges(folder_edges, level)
        problems += cycle_problems(edges, witnesses, origin, "folder trees", leaf_cycles)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include rule violation(s)")
        return 1
    print("includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
