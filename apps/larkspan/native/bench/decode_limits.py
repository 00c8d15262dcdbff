#!/usr/bin/env python3
"""Time and peak memory of opening large files that need decoding, through the headless driver.

Usage: decode_limits.py PATH_TO_LARKSPAN_COMMANDS [FOLDER]

Writes three files into FOLDER (default: the temporary folder; they are removed afterwards):
4 GiB - 1 and 1.5 GB of zero bytes (sparse) and a 1.5 GB UTF-16LE JSON text with a byte-order
mark. Each is opened by a fresh driver process, which reports its answer; the wall time of the
open, the CPU time it took (user and system; wall time depends on the machine's load) and the
process's peak resident memory (VmHWM) beyond its start are printed per file.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

GB = 1000 ** 3


def zeros(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


def utf16_document(path, size):
    # ["abcdefghijklmnop",...] with a mark, written in large blocks.
    element = '"abcdefghijklmnop",'.encode("utf-16-le")
    block = element * (8 * 1024 * 1024 // len(element))
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "[".encode("utf-16-le"))
        written = 4
        while written + len(block) < size - 16:
            f.write(block)
            written += len(block)
        while written + len(element) < size - 16:
            f.write(element)
            written += len(element)
        f.write("1]".encode("utf-16-le"))


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    # utime and stime, fields 14 and 15 of /proc/PID/stat, in clock ticks.
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(driver, path):
    proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    proc.stdin.write(b'{"cmd":"recent_list"}\n')  # warm: start-up memory before the open
    proc.stdin.flush()
    proc.stdout.readline()
    base = peak_kib(proc.pid)
    cpu = cpu_seconds(proc.pid)
    start = time.monotonic()
    proc.stdin.write(json.dumps({"cmd": "open_document", "args": {"path": path}}).encode() + b"\n")
    proc.stdin.flush()
    reply = json.loads(proc.stdout.readline())
    seconds = time.monotonic() - start
    peak = peak_kib(proc.pid)
    cpu = cpu_seconds(proc.pid) - cpu
    proc.stdin.close()
    proc.wait()
    if "ok" in reply:
        meta = reply["ok"]["metadata"]
        error = reply["ok"]["parse_error"]
        outcome = f'opened as {meta["encoding"]}, parse error: {error and error["message"]}'
    else:
        outcome = f'refused: {reply["err"]}'
    size = os.path.getsize(path)
    extra = (peak - base) * 1024
    print(f"{os.path.basename(path):<18} {size / GB:5.2f} GB  {seconds:6.2f} s wall  {cpu:6.2f} s cpu  "
          f"extra peak {extra / GB:6.2f} GB ({extra / size:4.2f}x)  {outcome}", flush=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    driver = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="larkspan-decode-", dir=sys.argv[2] if len(sys.argv) > 2 else None)
    files = [("zeros-4gib.bin", lambda p: zeros(p, 2 ** 32 - 1)),
             ("zeros-1.5gb.bin", lambda p: zeros(p, 1_500_000_000)),
             ("utf16le-1.5gb.json", lambda p: utf16_document(p, 1_500_000_000))]
    try:
        for name, make in files:
            path = os.path.join(folder, name)
            make(path)
            measure(driver, path)
            os.remove(path)
    finally:
        for name, _ in files:
            if os.path.exists(os.path.join(folder, name)):
                os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == "__main__":
    main()
