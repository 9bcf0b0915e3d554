#!/usr/bin/python3
"""Normalise a corpus of many files on a Dask cluster, one task a file.

    # on one machine, a worker process a core:
    python3 dask_normalise.py --local OUTDIR FILE...
    # on a cluster started with dask scheduler / dask worker:
    python3 dask_normalise.py --scheduler-file sched.json OUTDIR FILE...

Each FILE becomes OUTDIR/NAME.uniform, byte for byte what `uniform FILE`
writes; a gzip-compressed FILE.gz becomes OUTDIR/NAME.uniform.gz, whose
content is what `uniform` writes for the uncompressed text. Files are read
and written in pieces, so memory stays small whatever their size.

Each output is whole or absent, even when a worker is killed outright
(SIGKILL, a machine lost): it is written to a file without a name
(O_TMPFILE) and named only once whole, so that a killed task leaves
nothing behind, and Dask runs it again on another worker.

Every worker must be able to import uniform and read FILE and write OUTDIR
at the same paths (a shared file system on a real cluster).
"""

import argparse
import gzip
import os
import pathlib
import sys

import uniform


def output_name(source):
    """NAME.uniform for NAME, NAME.uniform.gz for NAME.gz."""
    name = pathlib.Path(source).name
    if name.endswith(".gz"):
        return name[:-3] + ".uniform.gz"
    return name + ".uniform"


def _unnamed_file(folder):
    """A file in folder that has no name until _name_it gives it one."""
    return os.open(folder, os.O_TMPFILE | os.O_WRONLY | os.O_CLOEXEC, 0o644)


def _link(fd, path):
    """linkat(2) of /proc/self/fd/FD, following the link to the file: with
    no directory descriptor Python calls link(2), which does not follow it."""
    proc = os.open("/proc/self/fd", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.link(str(fd), path, src_dir_fd=proc, follow_symlinks=True)
    finally:
        os.close(proc)


def _name_it(fd, folder, name):
    """Gives the unnamed file its name, in place of any file there."""
    target = os.path.join(folder, name)
    try:
        _link(fd, target)
        return
    except FileExistsError:
        pass
    # An earlier run's output is there: a name beside it, then the move,
    # which replaces the old output in one step.
    beside = os.path.join(folder, f".{name}.{os.getpid()}.{fd}")
    _link(fd, beside)
    os.replace(beside, target)


def normalise_one(source, out_dir, threads=1):
    """Normalises one file into out_dir; returns its number of lines."""
    compressed = str(source).endswith(".gz")
    fd = _unnamed_file(out_dir)
    try:
        # The input's permission bits, as uniform gives its output.
        os.fchmod(fd, os.stat(source).st_mode & 0o777 & ~_umask())
        with open(fd, "wb", closefd=False) as raw:
            opener = gzip.open if compressed else open
            with opener(source, "rb") as text:
                if compressed:
                    # No name or time stamp in the header: the same input
                    # gives the same bytes on every run.
                    with gzip.GzipFile(fileobj=raw, mode="wb", filename="",
                                       mtime=0) as sink:
                        lines = uniform.normalise_stream(text, sink,
                                                         threads=threads)
                else:
                    lines = uniform.normalise_stream(text, raw, threads=threads)
        _name_it(fd, out_dir, output_name(source))
        return lines
    finally:
        os.close(fd)


def _umask():
    mask = os.umask(0o22)
    os.umask(mask)
    return mask


def submit_corpus(client, sources, out_dir, threads=1):
    """One task a file of sources, to be written into out_dir; returns the
    futures, whose results are the files' numbers of lines. A task whose
    worker dies is run again on another."""
    out_dir = os.path.abspath(out_dir)
    sources = [os.path.abspath(s) for s in sources]
    return client.map(normalise_one, sources, out_dir=out_dir,
                      threads=threads, pure=False, retries=2)


def normalise_corpus(client, sources, out_dir, threads=1):
    """Normalises every file of sources into out_dir over client's workers;
    returns {source: lines}."""
    futures = submit_corpus(client, sources, out_dir, threads)
    return dict(zip((os.path.abspath(s) for s in sources),
                    client.gather(futures)))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler-file", help="the cluster's scheduler file")
    where.add_argument("--local", action="store_true",
                       help="a cluster of worker processes on this machine")
    parser.add_argument("--threads", type=int, default=1,
                        help="cores each file may use (default 1)")
    parser.add_argument("out_dir")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster

    if args.local:
        # Every server on loopback. The scheduler and each worker serve
        # HTTP even with no dashboard (dashboard_address=None), on every
        # address of the machine unless given one.
        cluster = LocalCluster(host="127.0.0.1",
                               dashboard_address="127.0.0.1:0",
                               worker_dashboard_address="127.0.0.1:0",
                               threads_per_worker=1)
        client = Client(cluster)
    else:
        client = Client(scheduler_file=args.scheduler_file)
    with client:
        lines = normalise_corpus(client, args.files, args.out_dir,
                                 threads=args.threads)
    print(f"{len(lines)} files, {sum(lines.values())} lines", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
