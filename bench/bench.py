#!/usr/bin/python3
"""Runs the benchmark programs of bench/programs in Quelvar, Python and Lua.

Each program exists three times (<name>.qvc, <name>.py, <name>.lua), computes
the same thing from a size given as its one argument and prints a checksum;
the outputs of the three must agree. The tables come out as Markdown, ready
to paste into bench/RESULTS.md:

- Speed: every program at a size where python3 needs at least 0.3 s of CPU
  time, so that the work decides the ratios and not the start-up; the ratios
  qvlang/python3 and qvlang/lua, the peak memory of each language, and below
  the table the geometric means of the ratios.
- Start-up: the same programs at small sizes (30-150 ms each) and an empty
  program, where the interpreters' start-up weighs as much as the work.
- Memory: bytes per element, from the peak resident memory at two sizes (the
  growth of the peak over the elements added): a list of numbers and a list
  of short texts grown from 1,000,000 to 3,000,000 elements, a 1000 x 1000
  grid of small numbers and a keyed array of 200,000 short keys (both over
  the empty run), and the peaks themselves.
- Instructions (--instructions): the instructions each language executes
  for the work of each program at its small size, counted by callgrind, with
  the empty program's count taken off. Unlike times, these counts come out
  the same on every run, however busy the machine; the ratio of counts is not
  the ratio of times, but it shows whether a change moved a program towards
  or away from python3 and lua.
- Goals: which of the targets set for the interpreter hold in this run.

Times are CPU times (user + system) of the child process by default: on a
machine shared with other work the wall-clock time mostly measures the wait
for a core. --wall shows wall-clock times instead. Memory is the peak
resident set (ru_maxrss) of the child.

Every run is pinned to one core (--cpu, default the first this process may
use): on a virtual machine the cores are not alike (here one ran the same
program in 0.19 s, the other in 0.30 s), and the core a run lands on would
decide a ratio more than the interpreters do.

The languages take turns: qvlang, python3, lua, qvlang, python3, lua, ...,
one run each per round, so that a change in the machine's load during a
program's runs hits the three alike. Each figure is the median of the runs
(--stat min gives the minimum): under load a run is slowed by other work but
never sped up, which would favour the minimum, but the minimum of a few runs
rests on one lucky run of each language, while the median needs most runs of
a language to agree.
"""
import argparse
import collections
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS_DIR = os.path.join(HERE, "programs")

# name, size for the speed table (python3 needs at least 0.3 s of CPU time on
# the machine of RESULTS.md), size for the start-up table
SPEED = [
    ("fib", 33, 25),
    ("loop", 5000000, 1000000),
    ("strcat", 5000000, 2000000),
    ("array_sum", 4000000, 500000),
    ("keyed", 500000, 200000),
    ("grid", 1500, 400),
    ("methods", 5000000, 400000),
    ("split_join", 400000, 100000),
    ("regex", 400000, 50000),
    ("big_locals", 5000000, 300000),
]

# name, what it holds, the smaller and the larger size, and the elements the
# larger size adds
MEMORY = [
    ("mem_numbers", "list of numbers", 1000000, 3000000, 2000000),
    ("mem_strings", "list of short texts", 1000000, 3000000, 2000000),
    ("mem_grid", "1000 x 1000 grid of small numbers", 0, 1000, 1000000),
    ("keyed", "keyed array of 200,000 short keys", 0, 200000, 200000),
]

# the speed programs whose cost must grow linearly with their size (--scaling)
LINEAR = ["strcat", "array_sum", "keyed", "split_join"]

LANGS = ["qvlang", "python3", "lua"]
# the languages' names in table headings
SHORT = {"qvlang": "qv", "python3": "py", "lua": "lua"}

# python3 CPU time a speed program should need at least (seconds)
REAL_WORK = 0.3

# The size of fib its own target names; when the speed table runs fib at
# another size, fib at this one is timed apart (qvlang and python3 in turns).
FIB_TARGET = 32


# One run of a program, or the figures taken over its runs: CPU (or wall-clock)
# seconds, the system part of the CPU seconds, peak resident KiB, and the
# output (of the first run).
Run = collections.namedtuple("Run", "seconds system kib output")


class Runner:
    def __init__(self, args):
        self.args = args
        self.interpreters = {
            "qvlang": ([args.qvlang], ".qvc"),
            "python3": ([args.python], ".py"),
            "lua": ([args.lua], ".lua"),
        }
        self.langs = LANGS[:1] if args.only_qvlang else LANGS
        self.pick = min if args.stat == "min" else statistics.median

    def command(self, lang, name, size):
        """The command line that runs a program in a language."""
        interpreter, ext = self.interpreters[lang]
        return interpreter + [os.path.join(PROGRAMS_DIR, name + ext), str(size)]

    def sample(self, lang, name, size):
        """One run of a program, a Run; a failing one has "exit status N" as its output.

        The child runs under /usr/bin/time, which reports its peak memory: a
        child forked from this script directly would start with this
        script's own resident set as its peak. Its CPU time comes from
        os.wait4, which counts the descendants that /usr/bin/time reaped."""
        with tempfile.NamedTemporaryFile("r") as peak:
            cmd = ["/usr/bin/time", "-f", "%M", "-o", peak.name] + self.command(lang, name, size)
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
        seconds = wall if self.args.wall else usage.ru_utime + usage.ru_stime
        code = os.waitstatus_to_exitcode(status)
        output = b"".join(chunks).decode(errors="replace").strip()
        if code != 0:
            output = "exit status %d" % code
        # /usr/bin/time reports a failing command before the figure.
        rss = int(lines[-1]) if lines and lines[-1].isdigit() else 0
        return Run(seconds, usage.ru_stime, rss, output)

    def in_turns(self, runs):
        """Runs every (lang, name, size) of `runs` once per round, in that
        order, for --runs rounds; gives per entry a Run of the figures taken
        over its rounds and the output of the first."""
        samples = [[] for _ in runs]
        for _ in range(self.args.runs):
            for i, run in enumerate(runs):
                samples[i].append(self.sample(*run))
        return [Run(self.pick(r.seconds for r in of), self.pick(r.system for r in of),
                    self.pick(r.kib for r in of), of[0].output) for of in samples]

    def instructions(self, lang, name, size):
        """The instructions one run executes, counted by callgrind; None when it fails."""
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + self.command(lang, name, size)
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        refs = re.search(r"refs:\s*([\d,]+)", done.stderr)
        return int(refs.group(1).replace(",", "")) if done.returncode == 0 and refs else None

    def languages(self, name, size):
        """{lang: Run} of one program in every language."""
        results = self.in_turns([(lang, name, size) for lang in self.langs])
        return dict(zip(self.langs, results))


class Report:
    """The tables printed so far and the figures the goals are judged on."""

    def __init__(self):
        self.failures = 0
        self.speed = {}  # name: {lang: Run}
        self.memory = {}  # name: {lang: (bytes per element, peak KiB at the larger size)}
        self.fib_target = None  # qvlang over python3 at FIB_TARGET, when timed apart

    def ratios(self, other):
        """{program: qvlang's time over `other`'s} over the speed table."""
        return {name: qv_ratio(res, other) for name, res in self.speed.items()}

    def checksum(self, res):
        """The checksum cell: "ok" and the output when the languages agree."""
        outputs = [res[lang].output for lang in res]
        if len(set(outputs)) == 1:
            return "ok " + outputs[0] if len(outputs) > 1 else outputs[0]
        self.failures += 1
        return "DIFFER " + " | ".join("%s: %s" % (lang, res[lang].output) for lang in res)


def ratio(a, b):
    return a / b if b > 0 else float("nan")


def qv_ratio(res, other):
    """qvlang's time over another language's, of one program's {lang: Run}."""
    return ratio(res["qvlang"].seconds, res[other].seconds)


def runs_text(runs):
    return "1 run" if runs == 1 else "%d runs" % runs


def fmt_ratio(r):
    return "%.2f" % r


def fmt_ms(seconds):
    return "%.0f" % (seconds * 1000)


def fmt_mb(kib):
    return "%.1f" % (kib / 1024)


def geomean(values):
    values = [v for v in values if v > 0 and not math.isnan(v)]
    return math.exp(sum(map(math.log, values)) / len(values)) if values else float("nan")


def timing_rows(runner, report, programs, keep):
    """Rows of a table of times: each program in every language, in turns."""
    rows = []
    for name, size in programs:
        res = runner.languages(name, size)
        if keep:
            report.speed[name] = res
        row = [name, str(size)] + [fmt_ms(res[lang].seconds) for lang in runner.langs]
        row.append(fmt_ms(res["qvlang"].system))
        if len(runner.langs) > 1:
            row += [fmt_ratio(qv_ratio(res, "python3")), fmt_ratio(qv_ratio(res, "lua"))]
        row += [fmt_mb(res[lang].kib) for lang in runner.langs]
        row.append(report.checksum(res))
        rows.append(row)
        progress("measured %s %d" % (name, size))
    return rows


def timing_header(runner):
    header = ["program", "size"] + ["%s ms" % lang for lang in runner.langs] + ["qv sys ms"]
    if len(runner.langs) > 1:
        header += ["qv/py", "qv/lua"]
    return header + ["%s MB" % SHORT[lang] for lang in runner.langs] + ["checksum"]


def speed_table(runner, report, programs):
    stat = "Minimum" if runner.args.stat == "min" else "Median"
    kind = "wall-clock" if runner.args.wall else "CPU (user + system)"
    print("### Speed at real sizes\n")
    print("%s %s times in ms over %s taken in turns; peak resident memory in MB."
          % (stat, kind, runs_text(runner.args.runs)))
    print()
    print_table(timing_header(runner), timing_rows(runner, report, programs, True))
    if len(runner.langs) > 1 and report.speed:
        print()
        print("Geometric mean over the %d programs: qv/py %.2f, qv/lua %.2f."
              % (len(report.speed), geomean(report.ratios("python3").values()),
                 geomean(report.ratios("lua").values())))
    fib_size = dict(programs).get("fib")
    if fib_size is not None and fib_size != FIB_TARGET and "python3" in runner.langs:
        qv, py = runner.in_turns([("qvlang", "fib", FIB_TARGET), ("python3", "fib", FIB_TARGET)])
        report.fib_target = ratio(qv.seconds, py.seconds)
        print()
        print("fib(%d) apart: qvlang %s ms, python3 %s ms, qv/py %.2f."
              % (FIB_TARGET, fmt_ms(qv.seconds), fmt_ms(py.seconds), report.fib_target))
    print()


def startup_table(runner, report, programs):
    print("### Start-up: the programs at small sizes\n")
    print("The interpreters' start-up (the first row: a program that prints one")
    print("number) weighs as much as the work here; these ratios are not the")
    print("speed ratios.")
    print()
    rows = timing_rows(runner, report, [("startup", 0)] + programs, False)
    print_table(timing_header(runner), rows)
    print()


def instructions_table(runner, programs):
    print("### Instructions\n")
    print("Millions of instructions for the work of each program at its small size:")
    print("callgrind's count of the run less the count of a program that prints one")
    print("number (the interpreter's start-up). One run each: the counts repeat.")
    print()
    header = ["program", "size"] + ["%s M" % SHORT[lang] for lang in runner.langs]
    if len(runner.langs) > 1:
        header += ["qv/py", "qv/lua"]
    start = {lang: runner.instructions(lang, "startup", 0) for lang in runner.langs}
    rows, ratios = [], {"python3": [], "lua": []}
    for name, size in programs:
        work = {}
        for lang in runner.langs:
            count = runner.instructions(lang, name, size)
            work[lang] = count - start[lang] if count is not None and start[lang] is not None else None
        row = [name, str(size)] + ["%.1f" % (work[lang] / 1e6) if work[lang] else "failed"
                                   for lang in runner.langs]
        for other in ("python3", "lua") if len(runner.langs) > 1 else ():
            r = ratio(work["qvlang"], work[other]) if work["qvlang"] and work[other] else float("nan")
            ratios[other].append(r)
            row.append(fmt_ratio(r))
        rows.append(row)
        progress("counted %s %d" % (name, size))
    print_table(header, rows)
    if len(runner.langs) > 1:
        print()
        print("Geometric mean over the %d programs: qv/py %.2f, qv/lua %.2f."
              % (len(rows), geomean(ratios["python3"]), geomean(ratios["lua"])))
    print()


def memory_table(runner, report, programs):
    print("### Memory\n")
    print("Bytes per element: the peak resident memory at the larger size minus the")
    print("peak at the smaller one (0: the empty run, the interpreter alone), over the")
    print("elements added. Peak: the peak at the larger size, in MB. %s of %s."
          % ("Minimum" if runner.args.stat == "min" else "Median", runs_text(runner.args.runs)))
    print()
    header = (["what", "sizes"] + ["%s B/el" % SHORT[lang] for lang in runner.langs]
              + ["%s MB" % SHORT[lang] for lang in runner.langs] + ["checksum"])
    rows = []
    for name, what, small, large, added in programs:
        runs = [(lang, name, size) for size in (small, large) for lang in runner.langs]
        results = runner.in_turns(runs)
        n = len(runner.langs)
        at_small = dict(zip(runner.langs, results[:n]))
        at_large = dict(zip(runner.langs, results[n:]))
        per = {lang: (at_large[lang].kib - at_small[lang].kib) * 1024 / added for lang in runner.langs}
        report.memory[name] = {lang: (per[lang], at_large[lang].kib) for lang in runner.langs}
        check = report.checksum(at_large)
        if report.checksum(at_small).startswith("DIFFER"):
            check += " (differ at %d)" % small
        rows.append([what, "%d -> %d" % (small, large)] + ["%.0f" % per[lang] for lang in runner.langs]
                    + [fmt_mb(at_large[lang].kib) for lang in runner.langs] + [check])
        progress("measured %s" % name)
    print_table(header, rows)
    print()


def scaling_table(runner, programs):
    print("### Scaling\n")
    print("qvlang time at twice the size divided by the time at the size (linear")
    print("work gives about 2, quadratic work about 4); the last column takes the")
    print("start-up time off both first. The start-up program, the size and twice")
    print("the size run in turns.")
    print()
    header = ["program", "size", "ms", "2 x size", "ms", "start-up ms", "ratio", "ratio less start-up"]
    rows = []
    for name, size in programs:
        start, one, two = (r.seconds for r in runner.in_turns(
            [("qvlang", "startup", 0), ("qvlang", name, size), ("qvlang", name, 2 * size)]))
        net = ratio(two - start, one - start) if one > start else float("nan")
        rows.append([name, str(size), fmt_ms(one), str(2 * size), fmt_ms(two), fmt_ms(start),
                     fmt_ratio(ratio(two, one)), fmt_ratio(net)])
        progress("measured scaling of %s" % name)
    print_table(header, rows)
    print()


def goals(report, sizes):
    """The targets set for this round, each held or not, with its figures."""
    lines = []

    def judge(goal, figures, held):
        lines.append("- %s: %s (%s)" % (goal, "held" if held else "**not held**", figures))

    mem = report.memory
    if mem:
        lines += ["", "Memory (goal 1):", ""]
        for name, goal, other, peak, strict in [
                ("mem_numbers", "a list of numbers costs per element at most what lua's does",
                 "lua", False, False),
                ("mem_strings", "a list of short texts costs per element at most what python3's does",
                 "python3", False, False),
                ("mem_grid", "the 1000 x 1000 grid's peak is below python3's", "python3", True, True),
                ("keyed", "200,000 short keys cost at most what python3's dict does",
                 "python3", False, False)]:
            if name not in mem or other not in mem[name]:
                continue
            qv, them = (mem[name][lang][1 if peak else 0] for lang in ("qvlang", other))
            shown = (lambda v: fmt_mb(v) + " MB") if peak else (lambda v: "%.0f bytes" % v)
            judge(goal, "qvlang %s, %s %s" % (shown(qv), other, shown(them)),
                  qv < them if strict else qv <= them)
    speed = report.speed
    if speed:
        qv_py, qv_lua = report.ratios("python3"), report.ratios("lua")
        worst_py = max(qv_py, key=qv_py.get)
        worst_lua = max(qv_lua, key=qv_lua.get)
        mean_py, mean_lua = geomean(qv_py.values()), geomean(qv_lua.values())
        lines += ["", "Speed at real sizes (goal 2):", ""]
        judge("every program at or below 0.8x python3", "highest: %s %.2f" % (worst_py, qv_py[worst_py]),
              qv_py[worst_py] <= 0.8)
        judge("geometric mean at or below 0.5x python3", "%.2f" % mean_py, mean_py <= 0.5)
        judge("geometric mean at or below 1.5x lua", "%.2f" % mean_lua, mean_lua <= 1.5)
        judge("no program beyond 2.5x lua", "highest: %s %.2f" % (worst_lua, qv_lua[worst_lua]),
              qv_lua[worst_lua] <= 2.5)
        if "fib" in speed:
            fib_size, fib_ratio = sizes["fib"], qv_py["fib"]
            if report.fib_target is not None:
                fib_size, fib_ratio = FIB_TARGET, report.fib_target
            judge("fib(%d) at or below 0.8x python3" % fib_size, "%.2f" % fib_ratio, fib_ratio <= 0.8)
        lines += ["", "Benchmarks at real sizes (goal 3):", ""]
        py = {n: r["python3"].seconds for n, r in speed.items()}
        least = min(py, key=py.get)
        judge("python3 needs at least %.1f s in every program of the speed table" % REAL_WORK,
              "least: %s %.2f s" % (least, py[least]), py[least] >= REAL_WORK)
    if lines:
        print("### Goals")
        print("\n".join(lines))
        print()


def progress(text):
    print("  " + text, file=sys.stderr, flush=True)


def print_table(header, rows):
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def parse_args():
    parser = argparse.ArgumentParser(
        prog="bench/run.sh", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="Programs: " + ", ".join(n for n, _, _ in SPEED) + " (speed and start-up); "
        + ", ".join(n for n, _, _, _, _ in MEMORY) + " (memory).")
    parser.add_argument("--qvlang", default=os.path.join(os.path.dirname(HERE), "build-bench", "qvlang"),
                        help="the interpreter to measure (run.sh passes its fresh Release build)")
    parser.add_argument("--python", default="/usr/bin/python3", help="python3 to compare with")
    parser.add_argument("--lua", default="/usr/bin/lua5.4", help="Lua 5.4 to compare with")
    parser.add_argument("--runs", type=int, default=3,
                        help="runs per program and language (default 3: a few minutes in all)")
    parser.add_argument("--stat", choices=["median", "min"], default="median",
                        help="the figure taken over the runs (default median)")
    parser.add_argument("--size", action="append", default=[], metavar="NAME=N",
                        help="the speed-table size of one program, e.g. --size fib=30 (repeatable)")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="factor applied to every speed-table size (fib: to its work)")
    parser.add_argument("--no-speed", action="store_true", help="skip the speed table")
    parser.add_argument("--no-startup", action="store_true", help="skip the start-up table")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory table")
    parser.add_argument("--instructions", action="store_true",
                        help="add the table of instruction counts (callgrind; a few minutes)")
    parser.add_argument("--scaling", action="store_true",
                        help="add the table of qvlang times at twice the size of " + ", ".join(LINEAR))
    parser.add_argument("--wall", action="store_true", help="wall-clock times instead of CPU times")
    parser.add_argument("--cpu", type=int, default=None,
                        help="the core every run is pinned to (default: the first this process may "
                        "use; -1: not pinned)")
    parser.add_argument("--only-qvlang", action="store_true", help="run the Quelvar programs alone")
    parser.add_argument("programs", nargs="*", help="names of programs to run (default: all)")
    return parser.parse_args()


def scaled_size(name, size, scale):
    """The size that makes a program do about `scale` times its work."""
    if name == "fib":  # fib(n + 1) costs about 1.618 times fib(n)
        return max(1, round(size + math.log(scale) / math.log(1.618)))
    if name == "grid":  # n * n cells
        return max(1, round(size * math.sqrt(scale)))
    return max(1, int(size * scale))


def main():
    args = parse_args()
    known = {n for n, _, _ in SPEED} | {m[0] for m in MEMORY}
    unknown = set(args.programs) - known
    if unknown:
        sys.exit("unknown program(s): " + ", ".join(sorted(unknown)))
    wanted = lambda name: not args.programs or name in args.programs
    sizes = {name: scaled_size(name, size, args.scale) for name, size, _ in SPEED}
    for item in args.size:
        name, _, value = item.partition("=")
        if name not in sizes or not value.isdigit():
            sys.exit("--size wants NAME=N with NAME one of " + ", ".join(sizes))
        sizes[name] = int(value)

    cpu = min(os.sched_getaffinity(0)) if args.cpu is None else args.cpu
    if cpu >= 0:
        os.sched_setaffinity(0, {cpu})  # the runs inherit it
    runner = Runner(args)
    report = Report()
    speed = [(name, sizes[name]) for name, _, _ in SPEED if wanted(name)]
    if speed and not args.no_speed:
        speed_table(runner, report, speed)
    small = [(name, size) for name, _, size in SPEED if wanted(name)]
    if small and not args.no_startup:
        startup_table(runner, report, small)
    if small and args.instructions:
        instructions_table(runner, small)
    memory = [m for m in MEMORY if wanted(m[0])]
    if memory and not args.no_memory:
        memory_table(runner, report, memory)
    linear = [(name, sizes[name]) for name in LINEAR if wanted(name)]
    if linear and args.scaling:
        scaling_table(runner, linear)
    if not args.only_qvlang:
        goals(report, sizes)
    if report.failures:
        print("%d program(s) printed different checksums." % report.failures)
        sys.exit(1)


if __name__ == "__main__":
    main()
