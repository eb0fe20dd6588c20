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
  ```stderr                         after an output block: exactly what the
                                    example writes to standard error

Each example runs as example.qvc in a fresh temporary folder (its working
directory), together with the files given before it, in the UTC time zone.

Usage: check_examples.py <qvlang> <document.md>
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


def run_example(qvlang, example, files, stdin_text):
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
        try:
            done = subprocess.run([qvlang, "example.qvc"] + args, cwd=folder,
                                  input=stdin_text.encode(), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE,
                                  env=dict(os.environ, TZ="UTC"), timeout=120)
        except subprocess.TimeoutExpired:
            return None, "timed out", ""
        return (done.returncode, done.stdout.decode("utf-8", "replace"),
                done.stderr.decode("utf-8", "replace"))


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: check_examples.py <qvlang> <document.md>")
    qvlang, document = os.path.abspath(sys.argv[1]), sys.argv[2]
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
        elif kind == "stderr":
            if pending or not examples or "stderr" in examples[-1]:
                raise SystemExit(f"{document}:{line}: stderr block not right after an output block")
            examples[-1]["stderr"] = body
    if pending:
        raise SystemExit(f"{document}:{pending['line']}: example without an output block")

    failed = skipped = 0
    for ex in examples:
        need = ex["opts"].get("requires")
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
