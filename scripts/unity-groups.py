#!/usr/bin/env python3
"""Groups a target's sources into unity batches in which no two sources define the same
file-local name.

    unity-groups.py --batch N --output FILE [--sources-from LIST] [SOURCE...]

Sources of one batch share a translation unit, so a name each keeps to itself (an anonymous
namespace's member, a static function or variable, a const variable or a class defined in
the source) must not repeat within a batch, and a source including a header that defines
macros with everyday names (X11's), or taking in a whole namespace of ours (using namespace),
compiles alone. Many sources repeat such names (logger(),
readFile, kSampleRate, ...): instead of renaming them, the sources are placed, in path
order, into the first batch that has room and none of their names. Namespace and type
aliases only clash when they name different things.

The names are found by a light scan of the text, not a compiler: it errs towards seeing a
clash where there is none, which only costs a batch. Should two sources of one batch still
clash, rename the name in the newer source.

Writes FILE as lines "<batch number> <source>", the batches numbered from 0.
"""

import argparse
import os
import re
import sys

PREPROCESSOR = re.compile(r"^[ \t]*#[^\n]*", re.MULTILINE)
LINE_COMMENT = re.compile(r"//[^\n]*")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)
RAW_STRING = re.compile(r'R"([^(\s]*)\(.*?\)\1"', re.DOTALL)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')
CHARACTER = re.compile(r"'(?:\\.|[^'\\\n])*'")
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)", re.MULTILINE)
# Headers that define macros with everyday names (Xlib's None, Bool, Status, ...), which break
# whatever a later source of the batch includes: a source including one compiles alone.
MACRO_HEAVY = re.compile(r"^[ \t]*#[ \t]*include[ \t]*<X11/", re.MULTILINE)
ALONE = "<compiles alone>"
BRACES = re.compile(r"[{};]")
SPACES = re.compile(r"\s+")

NAMED_NAMESPACE = re.compile(r"(?:inline )?namespace [\w:]+")
ANONYMOUS_NAMESPACE = re.compile(r"(?:inline )?namespace")
LINKAGE_BLOCK = re.compile(r'extern ""')
TEMPLATE_HEAD = re.compile(r"^template ?<")
ATTRIBUTES = re.compile(r"^(?:\[\[[^\]]*\]\] ?)+")
TYPE = re.compile(r"^(?:class|struct|union|enum(?: class| struct)?) (\w+)")
USING_DIRECTIVE = re.compile(r"^using namespace ([\w:]+)$")
STANDARD_NAMESPACE = re.compile(r"::|(?:::)?std(?:::\w+)*")
USING_DECLARATION = re.compile(r"^using (?:typename )?((?:::)?(?:\w+ ?::)+) ?(\w+)$")
ALIAS = re.compile(r"^(?:using (\w+) ?=|namespace (\w+) ?=)(.*)$")
STATIC = re.compile(r"^static\b")
CONSTANT = re.compile(r"^(?:static )?(?:inline )?(?:constexpr|const|constinit)\b")
DECLARED_NAME = re.compile(r"(operator ?[^\s(]+|~?\w+) ?$")
MACRO_CALL = re.compile(r"[A-Z][A-Z0-9_]*")
NOT_NAMES = {"const", "return", "override", "final", "noexcept", "default", "delete"}


def skip_template_head(text):
    """The text after a leading template<...> (nested angle brackets followed)."""
    while TEMPLATE_HEAD.match(text):
        depth = 0
        for i, c in enumerate(text):
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
                if depth == 0:
                    text = text[i + 1 :].lstrip()
                    break
        else:
            return ""
    return text


def declared_name(head):
    """The name a namespace-scope declaration or definition introduces, or None."""
    called = "(" in head and "=" not in head.split("(")[0]
    if called:
        before = head.split("(")[0]
    else:
        before = re.split(r"[={\[]", head)[0]
    match = DECLARED_NAME.search(before.rstrip())
    if not match or "::" in before.rstrip()[-len(match.group(1)) - 2 :]:
        return None  # a member of a class defined elsewhere
    name = match.group(1)
    # TEST(...) and the like: what they define is named by their arguments. A capital name
    # given a value (constexpr int N = 4) is a constant like any other.
    if name in NOT_NAMES or (called and MACRO_CALL.fullmatch(name)):
        return None
    return name


def declarators(head):
    """A variable declaration's declarators (int a = 1, b = 2): the text of each, the first
    with the type. A function's parameters stay whole."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(head):
        if c in "(<[{":
            if c == "(" and depth == 0 and "=" not in head[start:i]:
                return parts + [head[start:]]  # a function: its parameters are no declarators
            depth += 1
        elif c in ")>]}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(head[start:i])
            start = i + 1
    return parts + [head[start:]]


class Scanner:
    def __init__(self, header=False):
        self.names = set()  # names that clash with any repeat
        self.aliases = {}  # alias name -> what it names
        # A header's scan records every name it declares at namespace scope: a batch-mate's
        # file-local name of the same spelling would meet it.
        self.header = header
        # Each name with the namespace it is declared in ("a::b", "" at global scope, None for
        # a macro, which reaches everywhere): a header's name only meets a batch-mate's
        # file-local one when one namespace encloses the other.
        self.qualified = set()
        self.namespace = ""

    def add(self, name):
        self.names.add(name)
        self.qualified.add((self.namespace, name))

    def statement(self, head, file_local, has_body):
        """Records what one namespace-scope statement (text up to its '{' or ';') defines."""
        head = ATTRIBUTES.sub("", SPACES.sub(" ", head).strip())
        if not head:
            return
        alias = ALIAS.match(head)
        if alias:
            if self.header:
                self.add(alias.group(1) or alias.group(2))
                return
            self.aliases[alias.group(1) or alias.group(2)] = alias.group(3).strip()
            self.qualified.add((self.namespace, alias.group(1) or alias.group(2)))
            return
        directive = USING_DIRECTIVE.match(head)
        if directive:
            # Brings in names this scan does not know, which may meet a batch-mate's.
            if not STANDARD_NAMESPACE.fullmatch(directive.group(1)):
                self.names.add(ALONE)
            return
        declaration = USING_DECLARATION.match(head)
        if declaration:
            # using a::b::name: like an alias, the same one may repeat.
            self.aliases[declaration.group(2)] = declaration.group(1) + declaration.group(2)
            self.qualified.add((self.namespace, declaration.group(2)))
            return
        if head.startswith(("using ", "friend ", "static_assert")):
            return
        if head.startswith("extern ") and not self.header:
            return
        head = skip_template_head(head)
        kind = TYPE.match(head)
        if kind:
            # A class defined in a source: repeating it in a batch redefines it.
            if has_body or file_local or self.header:
                self.add(kind.group(1))
            return
        if self.header or file_local or STATIC.match(head) or CONSTANT.match(head):
            for part in declarators(head):
                name = declared_name(part)
                if name:
                    self.add(name)


NESTED_TESTING = re.compile(r"\bnamespace \w+(?:::\w+)*::testing\b|\bnamespace \w+ \{\s*namespace testing\b")
BARE_TESTING = re.compile(r"(?<![\w:])testing::")
PROJECT_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def testing_namespace(path, text):
    """Whether `testing::` means GoogleTest's namespace or one of ours nested in a project
    namespace, as the source and the headers it includes declare: batch-mates must agree."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name in PROJECT_INCLUDE.findall(text):
        for folder in (os.path.dirname(path), root):
            header = os.path.join(folder, name)
            if os.path.isfile(header):
                with open(header, encoding="utf-8", errors="replace") as f:
                    if NESTED_TESTING.search(f.read()):
                        return "nested"
                break
    if NESTED_TESTING.search(text):
        return "nested"
    return "GoogleTest's" if BARE_TESTING.search(text) else None


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def project_header(including, name):
    """The project header an #include "name" in the file `including` reads, or None."""
    for folder in (os.path.dirname(including), ROOT):
        header = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(header):
            return header
    return None


HEADER_NAMES = {}


def header_names(path, text):
    """The names declared at namespace scope by the project headers the file includes, and by
    those they include in turn."""
    names, seen = set(), set()
    pending = [project_header(path, name) for name in PROJECT_INCLUDE.findall(text)]
    while pending:
        header = pending.pop()
        if header is None or header in seen:
            continue
        seen.add(header)
        if header not in HEADER_NAMES:
            with open(header, encoding="utf-8", errors="replace") as f:
                header_text = f.read()
            included = [project_header(header, name) for name in PROJECT_INCLUDE.findall(header_text)]
            HEADER_NAMES[header] = (scan_text(header_text, Scanner(header=True)).qualified, included)
        declared, included = HEADER_NAMES[header]
        names |= declared
        pending += included
    return names


def scan(path):
    """A source's file-local names and aliases, and the names its project headers declare."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return set(), {}, (set(), set())
    scanner = Scanner()
    meaning = testing_namespace(path, text)
    if meaning:
        scanner.aliases["namespace testing"] = meaning
    if MACRO_HEAVY.search(text):
        scanner.names.add(ALONE)
    scan_text(text, scanner)
    return scanner.names, scanner.aliases, (scanner.qualified, header_names(path, text))


def scan_text(text, scanner):
    for macro in DEFINE.findall(text):
        scanner.names.add(macro)
        scanner.qualified.add((None, macro))
    for pattern, replacement in ((re.compile(r"\\\n"), " "), (PREPROCESSOR, ""), (BLOCK_COMMENT, " "),
                                 (LINE_COMMENT, ""), (RAW_STRING, '""'), (STRING, '""'), (CHARACTER, "''")):
        text = pattern.sub(replacement, text)
    scopes = []  # "named", "anonymous" or "other" for each open brace
    namespaces = []  # the name of each open brace's namespace ("" when it is none)
    start = 0
    for match in BRACES.finditer(text):
        head = text[start : match.start()]
        start = match.end()
        at_namespace_scope = all(scope != "other" for scope in scopes)
        file_local = "anonymous" in scopes
        scanner.namespace = "::".join(name for name in namespaces if name)
        token = match.group()
        if token == "}":
            if scopes:
                scopes.pop()
                namespaces.pop()
            continue
        if token == ";":
            if at_namespace_scope:
                scanner.statement(head, file_local, has_body=False)
            continue
        flat = SPACES.sub(" ", head).strip()
        if ANONYMOUS_NAMESPACE.fullmatch(flat):
            scopes.append("anonymous")
            namespaces.append("")
        elif NAMED_NAMESPACE.fullmatch(flat) or LINKAGE_BLOCK.fullmatch(flat):
            scopes.append("named")
            named = NAMED_NAMESPACE.fullmatch(flat)
            namespaces.append(flat.split(" ")[-1] if named else "")
        else:
            if at_namespace_scope:
                scanner.statement(head, file_local, has_body=True)
            scopes.append("other")
            namespaces.append("")
    return scanner


def encloses(outer, inner):
    return outer is None or inner is None or outer == "" or inner == outer or inner.startswith(outer + "::")


def meet(locals_, declared):
    """Whether a file-local name (namespace, name) meets a name a header declares: the same
    name where one namespace encloses the other."""
    by_name = {}
    for namespace, name in declared:
        by_name.setdefault(name, []).append(namespace)
    for namespace, name in locals_:
        for other in by_name.get(name, ()):
            if encloses(namespace, other) or encloses(other, namespace):
                return True
    return False


class Batch:
    def __init__(self):
        self.sources = []
        self.names = set()
        self.aliases = {}
        self.qualified = set()  # the sources' file-local names with their namespaces
        self.declared = set()  # what the sources' project headers declare, with namespaces

    def admits(self, names, aliases, scoped, size):
        if len(self.sources) >= size or not self.names.isdisjoint(names):
            return False
        qualified, declared = scoped
        if meet(qualified, self.declared) or meet(self.qualified, declared):
            return False
        if not self.names.isdisjoint(aliases) or not names.isdisjoint(self.aliases):
            return False
        if self.sources and (ALONE in names or ALONE in self.names):
            return False
        return all(self.aliases.get(name, target) == target for name, target in aliases.items())

    def add(self, source, names, aliases, scoped):
        self.sources.append(source)
        self.names |= names
        self.aliases.update(aliases)
        self.qualified |= scoped[0]
        self.declared |= scoped[1]


def group(sources, size):
    scanned = [(source, *scan(source)) for source in sorted(sources)]
    # A name n sources share needs n batches: with that many at least, the batches are
    # filled evenly instead of leaving the last sharers alone in batches of their own.
    counts = {}
    for _, names, _, _ in scanned:
        for name in names:
            counts[name] = counts.get(name, 0) + 1
    alone = counts.pop(ALONE, 0)
    needed = max([-(-(len(scanned) - alone) // size)] + list(counts.values()))
    # The sources sharing the most widely shared names first, each into the emptiest batch
    # without its names: the batches fill evenly. Each batch then lists its sources by path.
    def spread(entry):
        return -max((counts.get(name, 0) for name in entry[1]), default=0)

    batches = [Batch() for _ in range(needed)]
    for source, names, aliases, declared in sorted(scanned, key=lambda entry: (spread(entry), entry[0])):
        admitting = [b for b in batches if b.admits(names, aliases, declared, size)]
        if not admitting:
            batches.append(Batch())
            admitting = batches[-1:]
        min(admitting, key=lambda b: len(b.sources)).add(source, names, aliases, declared)
    for batch in batches:
        batch.sources.sort()
    return sorted((b for b in batches if b.sources), key=lambda b: b.sources[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--output", required=True)
    parser.add_argument("--sources-from", help="a file naming one source a line")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    if args.sources_from:
        with open(args.sources_from, encoding="utf-8") as f:
            args.sources += [line.strip() for line in f if line.strip()]
    lines = []
    for number, batch in enumerate(group(args.sources, max(1, args.batch))):
        lines += [f"{number} {source}\n" for source in batch.sources]
    text = "".join(lines)
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return 0  # unchanged: keeps the file's time, so nothing reconfigures for it
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
