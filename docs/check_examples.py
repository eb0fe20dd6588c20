#!/usr/bin/env python3
"""Runs the examples of a Markdown document with qvlang and compares outputs.

The language reference (docs/language.md) shows each example as a fenced
block marked ```qvc followed by a block marked ```output holding exactly what
the example prints. Every ```qvc block must have its ```output block, so no
example in the document can go stale unnoticed. Fragments that are not meant
to run are written in blocks marked otherwise (```text).

Words after the block name set options:

  ```qvc args=a,b requires=NAME     script arguments (comma-separated; {env:NAME}
                                    stands for an environment value); the example
                                    is skipped unless environment variable NAME is set
  ```output status=1 noeol          expected exit status (default 0); output that
                                    ends without a line feed
  ```file NAME                      a file written next to the following example
  ```stdin                          text fed to the following example's input
  ```check                          after an example's output block: exactly what
                                    `qvlang --check example.qvc` writes to standard
                                    error for it (an example that shows a mistake)
  ```stderr                         after an output block: exactly what the
                                    example writes to standard error

Each example runs as example.qvc in a fresh temporary folder (its working
directory), together with the files given before it, in the UTC time zone.

With --check the examples are not run but checked with `qvlang --check`:
an example with a ```check block must report exactly that, one whose output
block expects a failing status may report anything, and every other example
must check clean.

Usage: check_examples.py [--check] <qvlang> <document.md>
"""
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\S*)(.*)$")
ENV = re.compile(r"\{env:([A-Za-z_][A-Za-z0-9_]*)\}")


def blocks(path):
    """Yields (line number, kind, options text, body) for each fenced block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start, kind, opts = i + 1, m.group(1), m.group(2).strip()
        body = []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start}: block without its closing fence")
        i += 1
        yield start, kind, opts, "".join(line + "\n" for line in body)


def options(text):
    """Parses 'key=value flag' words into a dictionary (flags map to True)."""
    out = {}
    for word in text.split():
        key, eq, value = word.partition("=")
        out[key] = value if eq else True
    return out


def expand(text):
    return ENV.sub(lambda m: os.environ.get(m.group(1), ""), text)


def visible(text):
    return text.replace("\t", "\\t").replace("\r", "\\r")


def run_example(qvlang, example, files, stdin_text, check=False):
    """Runs (or with check, checks) an example: (status, standard output,
    standard error)."""
    opts = example["opts"]
    with tempfile.TemporaryDirectory(prefix="qvdoc") as folder:
        for name, content in files:
            target = os.path.join(folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as f:
                f.write(content)
        with open(os.path.join(folder, "example.qvc"), "w", encoding="utf-8") as f:
            f.write(example["script"])
        args = [expand(a) for a in opts["args"].split(",")] if opts.get("args") else []
        command = [qvlang, "--check", "example.qvc"] if check else [qvlang, "example.qvc"] + args
        try:
            done = subprocess.run(command, cwd=folder,
                                  input=stdin_text.encode(), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE,
                                  env=dict(os.environ, TZ="UTC"), timeout=120)
        except subprocess.TimeoutExpired:
            return None, "timed out", ""
        return (done.returncode, done.stdout.decode("utf-8", "replace"),
                done.stderr.decode("utf-8", "replace"))


def main():
    argv = sys.argv[1:]
    check = bool(argv) and argv[0] == "--check"
    if check:
        argv = argv[1:]
    if len(argv) != 2:
        raise SystemExit("usage: check_examples.py [--check] <qvlang> <document.md>")
    qvlang, document = os.path.abspath(argv[0]), argv[1]
    examples, files, stdin_text, pending = [], [], "", None
    for line, kind, opts, body in blocks(document):
        if kind == "file":
            files.append((opts, body))
        elif kind == "stdin":
            stdin_text = body
        elif kind == "qvc":
            if pending:
                raise SystemExit(f"{document}:{pending['line']}: example without an output block")
            pending = {"line": line, "opts": options(opts), "script": body,
                       "files": files, "stdin": stdin_text}
            files, stdin_text = [], ""
        elif kind == "output":
            if not pending:
                raise SystemExit(f"{document}:{line}: output block without an example")
            out_opts = options(opts)
            pending["expected"] = body[:-1] if out_opts.get("noeol") else body
            pending["status"] = int(out_opts.get("status", 0))
            examples.append(pending)
            pending = None
        elif kind in ("check", "stderr"):
            if pending or not examples or kind in examples[-1]:
                raise SystemExit(f"{document}:{line}: {kind} block not right after an output block")
            examples[-1][kind] = body
    if pending:
        raise SystemExit(f"{document}:{pending['line']}: example without an output block")

    failed = skipped = 0
    for ex in examples:
        need = ex["opts"].get("requires")
        if check:
            # Checking runs nothing, so no example needs its services.
            status, _, out = run_example(qvlang, ex, ex["files"], ex["stdin"], check=True)
            if "check" in ex:
                expected_status, expected = 1, ex["check"]
            elif ex["status"] != 0:
                continue  # an example that fails on purpose may be reported
            else:
                expected_status, expected = 0, ""
            if status == expected_status and out == expected:
                continue
            failed += 1
            print(f"FAILED: {document}:{ex['line']} (--check)")
            print("--- expected report ---\n" + visible(expected))
            print("--- actual report ---\n" + visible(out))
            continue
        if need and not os.environ.get(need):
            skipped += 1
            continue
        status, out, err = run_example(qvlang, ex, ex["files"], ex["stdin"])
        err_ok = "stderr" not in ex or err == ex["stderr"]
        if status == ex["status"] and out == ex["expected"] and err_ok:
            continue
        failed += 1
        print(f"FAILED: {document}:{ex['line']}")
        if status != ex["status"]:
            print(f"status: expected {ex['status']}, got {status}")
        if out != ex["expected"]:
            print("--- expected output ---\n" + visible(ex["expected"]))
            print("--- actual output ---\n" + visible(out))
        if not err_ok:
            print("--- expected standard error ---\n" + visible(ex["stderr"]))
            print("--- actual standard error ---\n" + visible(err))
    print(f"{len(examples) - failed - skipped} of {len(examples)} examples passed"
          + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
