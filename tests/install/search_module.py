#!/usr/bin/env python3
"""Runs an installed pager in a pseudo-terminal of 24x80 on a file of 200
numbered lines of which line 150 alone holds "needle", with the search
"-p needle", and waits until the screen shows that line (the search is
done); then reads the files the process has mapped (/proc/<pid>/maps), quits
with "q", and prints the mapped file paths that hold "zvorn-re2" or "libre2",
one a line. Fails (status 1) when the line never shows or the pager does not
end.

usage: search_module.py PROGRAM WORK_DIR
"""
import os
import pty
import re
import select
import sys
import time

TIMEOUT = 30


def main():
    program, work = sys.argv[1], sys.argv[2]
    path = os.path.join(work, "needle.txt")
    with open(path, "w") as f:
        for i in range(1, 201):
            f.write(f"line {i}" + (" needle" if i == 150 else "") + "\n")
    env = {"TERM": "xterm", "LINES": "24", "COLUMNS": "80", "HOME": work,
           "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(program, [program, "-p", "needle", path], env)
    out = b""
    deadline = time.monotonic() + TIMEOUT
    # The line found, its match in standout or not.
    found_line = re.compile(rb"line 150 (\x1b\[[0-9;]*m)?needle")
    while not found_line.search(out):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            print("the found line never showed; the screen got:", out[-2000:], file=sys.stderr)
            os.kill(pid, 9)
            return 1
        try:
            out += os.read(fd, 65536)
        except OSError:
            print("the pager ended before the found line showed", file=sys.stderr)
            return 1
    with open(f"/proc/{pid}/maps") as f:
        maps = f.read()
    os.write(fd, b"q")
    # The terminal reads its end once the pager has ended.
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            os.kill(pid, 9)
            print("the pager did not end on q", file=sys.stderr)
            return 1
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    found = sorted({line.split(None, 5)[5] for line in maps.splitlines()
                    if len(line.split(None, 5)) == 6 and
                    ("zvorn-re2" in line or "libre2" in line)})
    for name in found:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
