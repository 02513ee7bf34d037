#!/usr/bin/env python3
"""Checks that the documents stay true: every link between them resolves (a
file, and a heading where the link names one), and every example marked as
runnable runs.

A runnable example is a fenced block whose info string is `sh`. It runs with
bash (-e, -u, pipefail) in a fresh folder that holds links to the
repository's build/ (or the folder NOISESPHERE_BUILD_DIR names), data/,
scripts/, docs/ and bench/, so that it is written as typed at the
repository's root, with build/ on PATH and no display: what it
draws, it draws off screen. Long runs are made short (--frames 3, --duration
0.05, --benchmark 0.3, --rounds 2). An HTML comment right before the block,
<!-- leaves: NAME ... -->, names the files or folders it must leave behind.
Other blocks (`console`, `text`, none) are shown, never run.

  scripts/check-docs.py links|examples [FILE.md ...]

With no files: README.md, CONTRIBUTING.md and docs/*.md. Ends with the line
"N passed, N failed" and status 1 when anything failed.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("NOISESPHERE_BUILD_DIR", os.path.join(ROOT, "build"))
LINKED = ["data", "scripts", "docs", "bench"]
SHORTER = [
    (re.compile(r"--frames[ =]\d+"), "--frames 3"),
    (re.compile(r"--duration[ =][\d.]+"), "--duration 0.05"),
    (re.compile(r"--benchmark[ =][\d.]+"), "--benchmark 0.3"),
    (re.compile(r"--rounds[ =]\d+"), "--rounds 2"),
]


def documents(named):
    if named:
        return [os.path.abspath(n) for n in named]
    found = [os.path.join(ROOT, n) for n in ("README.md", "CONTRIBUTING.md")]
    docs = os.path.join(ROOT, "docs")
    if os.path.isdir(docs):
        found += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    return [f for f in found if os.path.isfile(f)]


def slug(heading):
    """A heading's anchor as GitHub makes it."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def outside_fences(text):
    """The document's lines that are not inside a fenced block."""
    inside = False
    for line in text.splitlines():
        if line.startswith("```"):
            inside = not inside
            continue
        if not inside:
            yield line


def anchors(path):
    return {slug(line.lstrip("#")) for line in outside_fences(open(path, encoding="utf-8").read())
            if re.match(r"#{1,6} ", line)}


LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def check_links(paths):
    passed = failed = 0
    for path in paths:
        rel = os.path.relpath(path, ROOT)
        for n, line in enumerate(outside_fences(open(path, encoding="utf-8").read()), 1):
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                if re.match(r"[a-z]+:", target):
                    continue  # a web address or mail: not checked here
                file, _, anchor = target.partition("#")
                where = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
                problem = None
                if not os.path.exists(where):
                    problem = "no file " + os.path.relpath(where, ROOT)
                elif anchor and where.endswith(".md") and anchor not in anchors(where):
                    problem = "no heading #" + anchor + " in " + os.path.relpath(where, ROOT)
                if problem:
                    failed += 1
                    print(f"{rel}: link {target}: {problem}")
                else:
                    passed += 1
    return passed, failed


def examples(path):
    """The runnable blocks of a document: (line, text, files it leaves)."""
    lines = open(path, encoding="utf-8").read().splitlines()
    found, i = [], 0
    while i < len(lines):
        if lines[i].strip() == "```sh":
            leaves = []
            if i > 0:
                m = re.match(r"<!--\s*leaves:(.*)-->", lines[i - 1].strip())
                if m:
                    leaves = m.group(1).split()
            start, body = i + 1, []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            found.append((start, "\n".join(body) + "\n", leaves))
        i += 1
    return found


def run_examples(paths):
    passed = failed = 0
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["PATH"] = BUILD + os.pathsep + env.get("PATH", "")
    env.setdefault("MESA_SHADER_CACHE_DISABLE", "true")
    for path in paths:
        rel = os.path.relpath(path, ROOT)
        for line, text, leaves in examples(path):
            for pattern, short in SHORTER:
                text = pattern.sub(short, text)
            with tempfile.TemporaryDirectory(prefix="noisesphere-example-") as here:
                os.symlink(BUILD, os.path.join(here, "build"))
                for name in LINKED:
                    if os.path.exists(os.path.join(ROOT, name)):
                        os.symlink(os.path.join(ROOT, name), os.path.join(here, name))
                try:
                    run = subprocess.run(["bash", "-euo", "pipefail", "-c", text], cwd=here, env=env,
                                         stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                         timeout=180)
                    status, said = run.returncode, run.stdout + run.stderr
                except subprocess.TimeoutExpired:
                    status, said = "timed out", ""
                missing = [n for n in leaves if not os.path.exists(os.path.join(here, n))]
                if status != 0 or missing:
                    failed += 1
                    print(f"{rel}:{line}: example failed (status {status}"
                          + (", left no " + ", ".join(missing) if missing else "") + "):")
                    print("    " + text.strip().replace("\n", "\n    "))
                    print("    " + said.strip()[-2000:].replace("\n", "\n    "))
                else:
                    passed += 1
                    print(f"{rel}:{line}: ok")
    return passed, failed


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("links", "examples"):
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    paths = documents(sys.argv[2:])
    passed, failed = (check_links if sys.argv[1] == "links" else run_examples)(paths)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
