#!/usr/bin/python3
"""Runs the benchmark programs of bench/programs in Quelvar, Python and Lua.

Each program exists three times (<name>.qvc, <name>.py, <name>.lua), computes
the same thing from a size given as its one argument and prints a checksum;
the outputs of the three must agree. Every program runs several times, the
languages taking turns so that a change in the machine's load hits them
alike, and the table shows medians.

Times are CPU times (user + system) of the child process by default: on a
machine shared with other work the wall-clock time mostly measures the wait
for a core. --wall shows wall-clock times instead. Memory is the peak
resident set of the child.

The scaling table runs the programs whose cost must grow linearly with their
size at the size and at twice the size, and shows the ratio of the two
medians (about 2 for linear work, about 4 for quadratic work), also with the
start-up time (the median of the start-up program) taken off both. The three
take turns, as the languages do in the main table.
"""
import argparse
import math
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS_DIR = os.path.join(HERE, "programs")

# name, size, whether its time must grow linearly with the size
PROGRAMS = [
    ("startup", 0, False),  # start-up alone; subtracted in the scaling table
    ("fib", 25, False),  # exponential in its size: see scaled_size
    ("loop", 1000000, False),
    ("strcat", 2000000, True),
    ("array_sum", 500000, True),
    ("keyed", 200000, True),
    ("grid", 400, False),
    ("methods", 400000, False),
    ("split_join", 100000, True),
    ("regex", 50000, False),
    ("big_locals", 300000, False),
]


class Runner:
    def __init__(self, args):
        self.args = args
        self.langs = [
            ("qvlang", [args.qvlang], ".qvc"),
            ("python3", [args.python], ".py"),
            ("lua", [args.lua], ".lua"),
        ]

    def sample(self, interpreter, path, size):
        """One run: (output, exit status, wall s, CPU s, peak KiB).

        The child runs under /usr/bin/time, which reports its peak memory: a
        child forked from this script directly would start with this
        script's own resident set as its peak. Its CPU time comes from
        os.wait4, which counts the descendants that /usr/bin/time reaped."""
        with tempfile.NamedTemporaryFile("r") as peak:
            cmd = ["/usr/bin/time", "-f", "%M", "-o", peak.name] + interpreter + [path, str(size)]
            read_fd, write_fd = os.pipe()
            start = time.perf_counter()
            pid = os.fork()
            if pid == 0:
                try:
                    os.dup2(write_fd, 1)
                    devnull = os.open(os.devnull, os.O_WRONLY)
                    os.dup2(devnull, 2)
                    os.close(read_fd)
                    os.execv(cmd[0], cmd)
                finally:
                    os._exit(127)
            os.close(write_fd)
            chunks = []
            while True:
                chunk = os.read(read_fd, 65536)
                if not chunk:
                    break
                chunks.append(chunk)
            os.close(read_fd)
            _, status, usage = os.wait4(pid, 0)
            wall = time.perf_counter() - start
            lines = peak.read().split()
        cpu = usage.ru_utime + usage.ru_stime
        code = os.waitstatus_to_exitcode(status)
        # /usr/bin/time reports a failing command before the figure.
        rss = int(lines[-1]) if lines and lines[-1].isdigit() else 0
        return b"".join(chunks).decode(errors="replace").strip(), code, wall, cpu, rss

    def program_results(self, name, size, langs):
        """Per language: (median seconds, peak KiB, output of the first run)."""
        samples = {lang: [] for lang, _, _ in langs}
        outputs = {}
        for _ in range(self.args.runs):
            for lang, interpreter, ext in langs:
                path = os.path.join(PROGRAMS_DIR, name + ext)
                out, code, wall, cpu, rss = self.sample(interpreter, path, size)
                if code != 0:
                    out = "exit status %d" % code
                outputs.setdefault(lang, out)
                samples[lang].append((wall if self.args.wall else cpu, rss))
        result = {}
        for lang, runs in samples.items():
            result[lang] = (statistics.median(t for t, _ in runs), max(m for _, m in runs), outputs[lang])
        return result


    def in_turns(self, runs):
        """Median qvlang seconds of each (program, size) of `runs`, taking turns."""
        _, interpreter, ext = self.langs[0]
        samples = [[] for _ in runs]
        for _ in range(self.args.runs):
            for i, (name, size) in enumerate(runs):
                path = os.path.join(PROGRAMS_DIR, name + ext)
                _, _, wall, cpu, _ = self.sample(interpreter, path, size)
                samples[i].append(wall if self.args.wall else cpu)
        return [statistics.median(s) for s in samples]


def scaled_size(name, size, scale):
    """The size that makes a program do about `scale` times its work."""
    if name == "fib":  # fib(n + 1) costs about 1.618 times fib(n)
        return max(1, round(size + math.log(scale) / math.log(1.618)))
    if name == "startup":
        return 0
    if name == "grid":  # n * n cells
        return max(1, round(size * math.sqrt(scale)))
    return max(1, int(size * scale))


def fmt_ms(seconds):
    return "%.0f" % (seconds * 1000)


def fmt_mb(kib):
    return "%.1f" % (kib / 1024)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qvlang", required=True)
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--lua", default="/usr/bin/lua5.4")
    parser.add_argument("--runs", type=int, default=5, help="runs per program and language (default 5)")
    parser.add_argument("--scale", type=float, default=1.0, help="factor applied to every size")
    parser.add_argument("--wall", action="store_true", help="wall-clock times instead of CPU times")
    parser.add_argument("--no-scaling", action="store_true", help="skip the size-doubling runs")
    parser.add_argument("--only-qvlang", action="store_true", help="run the Quelvar programs alone")
    parser.add_argument("programs", nargs="*", help="names of programs to run (default: all)")
    args = parser.parse_args()

    runner = Runner(args)
    chosen = [p for p in PROGRAMS if not args.programs or p[0] in args.programs]
    unknown = set(args.programs) - {p[0] for p in PROGRAMS}
    if unknown:
        sys.exit("unknown program(s): " + ", ".join(sorted(unknown)))
    langs = runner.langs[:1] if args.only_qvlang else runner.langs

    kind = "wall-clock" if args.wall else "CPU (user + system)"
    print("Median %s times in ms over %d runs; peak memory in MB." % (kind, args.runs))
    print()
    header = ["program", "size", "qvlang", "python3", "lua", "qv/py", "qv/lua",
              "qv MB", "py MB", "lua MB", "checksum"]
    rows = []
    failures = 0
    for name, size, _ in chosen:
        size = scaled_size(name, size, args.scale)
        res = runner.program_results(name, size, langs)
        qv = res["qvlang"]
        row = [name, str(size), fmt_ms(qv[0])]
        if args.only_qvlang:
            row += ["-", "-", "-", "-", fmt_mb(qv[1]), "-", "-"]
            check = qv[2]
        else:
            py, lua = res["python3"], res["lua"]
            row += [fmt_ms(py[0]), fmt_ms(lua[0]),
                    "%.2f" % (qv[0] / py[0]), "%.2f" % (qv[0] / lua[0]),
                    fmt_mb(qv[1]), fmt_mb(py[1]), fmt_mb(lua[1])]
            same = qv[2] == py[2] == lua[2]
            check = ("ok " if same else "DIFFER ") + qv[2]
            if not same:
                failures += 1
                check += " | py: " + py[2] + " | lua: " + lua[2]
        row.append(check)
        rows.append(row)
        print("  measured " + name, file=sys.stderr, flush=True)
    print_table(header, rows)

    scaling = [p for p in chosen if p[2]]
    if scaling and not args.no_scaling:
        print()
        print("Scaling: qvlang time at twice the size divided by the time at the size")
        print("(linear work gives about 2, quadratic work about 4); the last column")
        print("takes the start-up time off both times first. The start-up program,")
        print("the size and twice the size run in turns, so that a change in the")
        print("machine's speed during the runs hits all three alike.")
        print()
        header2 = ["program", "size", "ms", "2 x size", "ms", "start-up ms", "ratio",
                   "ratio less start-up"]
        rows2 = []
        for name, size, _ in scaling:
            size = scaled_size(name, size, args.scale)
            start, one, two = runner.in_turns([("startup", 0), (name, size), (name, 2 * size)])
            net = (two - start) / (one - start) if one > start else float("nan")
            rows2.append([name, str(size), fmt_ms(one), str(2 * size), fmt_ms(two), fmt_ms(start),
                          "%.2f" % (two / one), "%.2f" % net])
        print_table(header2, rows2)
    if failures:
        print("\n%d program(s) printed different checksums." % failures)
        sys.exit(1)


def print_table(header, rows):
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
