#!/usr/bin/python3
"""Normalise a corpus of many files on a Dask cluster, one task a file.

    # on one machine, a worker process a core:
    python3 dask_normalise.py --local OUTDIR FILE...
    # on a cluster started with dask scheduler / dask worker:
    python3 dask_normalise.py --scheduler-file sched.json OUTDIR FILE...

Each FILE is Latin-1 text (UTF-8 with --utf8), or such text compressed
with gzip when its name ends in .gz. FILE becomes OUTDIR/DIR/NAME.uniform,
byte for byte what `uniform FILE` writes, where DIR is FILE's folder below
the folder that holds every FILE: files of one name in two folders stay
two files. FILE.gz becomes OUTDIR/DIR/NAME.uniform.gz, compressed at gzip
level 1 by default (--level), whose content is what `uniform` writes for
the uncompressed text. Two FILEs that would give one output are refused
before any work. OUTDIR and its folders are made when missing. Files are
read and written in pieces, so memory stays small whatever their size.

Each output is whole or absent, even when a worker is killed outright
(SIGKILL, a machine lost): uniform.normalise_stream_to_file writes it as
the program `uniform` writes its output, unnamed until whole, and Dask runs
a killed task again on another worker. It gets FILE's permission bits less
the umask of the worker. While the files are done, Dask's progress bar
shows on standard output where it is a terminal, and the dashboard's
address on standard error. A failure is one line on standard error and
exit status 1; the outputs already whole stay.

Every worker must be able to import uniform and read FILE and write OUTDIR
at the same paths (a shared file system on a real cluster).
"""

import argparse
import gzip
import os
import sys

import uniform

PROGRAM = "dask_normalise.py"
DEFAULT_LEVEL = 1


def output_name(source):
    """NAME.uniform for NAME, NAME.uniform.gz for NAME.gz."""
    name = os.path.basename(source)
    if name.endswith(".gz"):
        return name[:-3] + ".uniform.gz"
    return name + ".uniform"


def output_paths(sources, out_dir):
    """{source: its output}, both absolute, each output under out_dir at
    its source's place below the sources' common folder. Raises ValueError
    when two sources would give one output, or an output is a source."""
    out_dir = os.path.abspath(out_dir)
    sources = [os.path.abspath(s) for s in sources]
    if not sources:
        return {}
    top = os.path.commonpath([os.path.dirname(s) for s in sources])
    outputs, taken = {}, {}
    for source in sources:
        folder = os.path.relpath(os.path.dirname(source), top)
        target = os.path.normpath(
            os.path.join(out_dir, folder, output_name(source)))
        if target in taken:
            if taken[target] == source:
                raise ValueError(f"{source} is given twice")
            raise ValueError(f"{taken[target]} and {source} would both "
                             f"be written to {target}")
        taken[target] = source
        outputs[source] = target
    for target, source in taken.items():
        if target in outputs:
            raise ValueError(f"{target} is an input, and the output of "
                             f"{source}")
    return outputs


def normalise_one(source, target, threads=1, utf8=False, level=DEFAULT_LEVEL):
    """Normalises the file source into the file target; returns its lines."""
    encoding = "utf-8" if utf8 else "latin-1"
    compressed = source.endswith(".gz")
    opener = gzip.open if compressed else open
    with opener(source, "rb") as text:
        return uniform.normalise_stream_to_file(
            text, target, like=source, encoding=encoding, threads=threads,
            compresslevel=level if compressed else None)


def submit_corpus(client, sources, out_dir, threads=1, utf8=False,
                  level=DEFAULT_LEVEL):
    """Makes out_dir's folders and submits one task a file of sources;
    returns the futures, whose results are the files' numbers of lines. A
    task whose worker dies is run again on another."""
    outputs = output_paths(sources, out_dir)
    for folder in sorted({os.path.dirname(t) for t in outputs.values()}):
        os.makedirs(folder, exist_ok=True)
    return client.map(normalise_one, list(outputs), list(outputs.values()),
                      threads=threads, utf8=utf8, level=level, pure=False)


def normalise_corpus(client, sources, out_dir, threads=1, utf8=False,
                     level=DEFAULT_LEVEL, progress=False):
    """Normalises every file of sources into out_dir over client's workers;
    returns {absolute source: lines}. progress shows Dask's progress bar
    of the files on standard output while they are done."""
    futures = submit_corpus(client, sources, out_dir, threads, utf8, level)
    if progress:
        from dask.distributed import progress as show
        show(futures)
    return dict(zip((os.path.abspath(s) for s in sources),
                    client.gather(futures)))


def _dashboard(client):
    """Where the scheduler serves its dashboard, or that it serves none."""
    if "dashboard" not in client.scheduler_info().get("services", {}):
        return "the scheduler serves no dashboard"
    line = f"dashboard at {client.dashboard_link}"
    try:
        import bokeh  # noqa: F401
    except ImportError:
        # Its pages under /info need no more.
        line += " (its graphs need bokeh; the pages under /info do not)"
    return line


def _level(text):
    level = int(text)
    if not 0 <= level <= 9:
        raise argparse.ArgumentTypeError("a gzip level is 0 to 9")
    return level


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler-file", help="the cluster's scheduler file")
    where.add_argument("--local", action="store_true",
                       help="a cluster of worker processes on this machine, "
                            "one a core")
    parser.add_argument("--threads", type=int, default=1,
                        help="cores each file may use (default 1)")
    parser.add_argument("--utf8", action="store_true",
                        help="the files are UTF-8, and so are the outputs "
                             "(as uniformcat --utf8); Latin-1 if not given")
    parser.add_argument("--level", type=_level, default=DEFAULT_LEVEL,
                        help="the gzip level of a compressed file's output, "
                             "0 to 9 (default 1, the fastest: about four "
                             "times faster than gzip's default 6, for about "
                             "a fifth more bytes)")
    parser.add_argument("out_dir", metavar="OUTDIR")
    parser.add_argument("files", metavar="FILE", nargs="+")
    args = parser.parse_args(argv)
    try:
        # Refused before a cluster is started.
        output_paths(args.files, args.out_dir)
    except ValueError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 1

    import contextlib
    import logging
    from dask.distributed import Client, LocalCluster

    with contextlib.ExitStack() as stack:
        if args.local:
            # Every server on loopback. The scheduler and each worker serve
            # HTTP even with no dashboard (dashboard_address=None), on every
            # address of the machine unless given one. A task's failure is
            # reported once, here, not logged by its worker too; nor are
            # the workers' failed heartbeats while the cluster closes after
            # a failure, which a loaded machine gives.
            cluster = stack.enter_context(LocalCluster(
                host="127.0.0.1", dashboard_address="127.0.0.1:0",
                worker_dashboard_address="127.0.0.1:0", threads_per_worker=1,
                silence_logs=logging.CRITICAL))
            client = stack.enter_context(Client(cluster))
        else:
            client = stack.enter_context(
                Client(scheduler_file=args.scheduler_file))
        print(f"{PROGRAM}: {_dashboard(client)}", file=sys.stderr)
        try:
            lines = normalise_corpus(client, args.files, args.out_dir,
                                     threads=args.threads, utf8=args.utf8,
                                     level=args.level,
                                     progress=sys.stdout.isatty())
        except (OSError, ValueError) as e:
            print(f"{PROGRAM}: {e}", file=sys.stderr)
            return 1
    print(f"{len(lines)} files, {sum(lines.values())} lines", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
