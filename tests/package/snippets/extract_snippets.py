"""extract_snippets.py README OUTPUT_FOLDER
Writes each ```cpp block of README into OUTPUT_FOLDER as a translation unit of its own,
named after the section it stands in: its #include lines at file scope, the rest inside a
main() unless the block defines one itself. The block's text is kept as it is, with #line
marks so that a compiler's message points at the README's own line. Also writes
families.txt, one "<package> <snippet>" line for each package a snippet includes, and
exits 1 when a package the library installs has no snippet."""
import os
import re
import sys

# The installed packages, by the folder their headers are rooted in.
FAMILIES = {"Rivulet": "Rivulet", "Susurra": "Susurra", "Tallow": "Tallow", "text_processing": "TextProcessing",
            "platform": "QuedraPlatform"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def blocks(lines):
    """(line number of the first line of code, lines, section) for each ```cpp block."""
    section, start, body = "top", None, []
    for number, line in enumerate(lines, 1):
        if start is None:
            if line.startswith("#"):
                section = line.lstrip("#").strip()
            elif line.strip() == "```cpp":
                start, body = number + 1, []
        elif line.strip() == "```":
            yield start, body, section
            start = None
        else:
            body.append(line)
    if start is not None:
        sys.exit(f"README: the ```cpp block from line {start - 1} is not closed")


def slug(section):
    return re.sub(r"[^a-z0-9]+", "_", section.lower()).strip("_") or "section"


def translation_unit(readme, start, body):
    head = 0
    while head < len(body) and (INCLUDE.match(body[head]) or not body[head].strip()):
        head += 1
    mark = lambda line: f'#line {line} "{readme}"\n'
    text = mark(start) + "".join(body[:head])
    if re.search(r"\bint\s+main\s*\(", "".join(body[head:])):
        return text + mark(start + head) + "".join(body[head:])
    return text + "int main() {\n" + mark(start + head) + "".join(body[head:]) + "}\n"


def main():
    readme, output = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as source:
        lines = source.readlines()
    os.makedirs(output, exist_ok=True)
    for stale in os.listdir(output):
        if stale.endswith(".cpp"):
            os.remove(os.path.join(output, stale))
    names, families = {}, {}
    for start, body, section in blocks(lines):
        name = slug(section)
        names[name] = names.get(name, 0) + 1
        if names[name] > 1:
            name += f"_{names[name]}"
        with open(os.path.join(output, name + ".cpp"), "w", encoding="utf-8") as out:
            out.write(translation_unit(os.path.abspath(readme), start, body))
        for line in body:
            found = INCLUDE.match(line)
            root = found and found.group(1).split("/")[0]
            if root in FAMILIES:
                families.setdefault(FAMILIES[root], name)
    with open(os.path.join(output, "families.txt"), "w", encoding="utf-8") as out:
        out.writelines(f"{family} {name}\n" for family, name in sorted(families.items()))
    missing = sorted(set(FAMILIES.values()) - set(families))
    if missing:
        sys.exit(f"README: no C++ example includes a header of {', '.join(missing)}")
    if not names:
        sys.exit("README: no ```cpp block")


if __name__ == "__main__":
    main()
