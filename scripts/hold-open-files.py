#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Holds N open files, as a busy development machine does, until it is sent TERM. Where the
# open-file limit is lower than N (and may not be raised), the files are spread over as many
# processes as it takes.            scripts/hold-open-files.py N
import os
import resource
import signal
import sys

wanted = int(sys.argv[1])
_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
if hard == resource.RLIM_INFINITY:
    hard = 1 << 20
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
per_process = max(1, hard - 100)


def hold(count):
    return [os.open("/dev/null", os.O_RDONLY) for _ in range(count)]


children = []
while wanted > per_process:
    pid = os.fork()
    if pid == 0:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        held = hold(per_process)
        signal.pause()
        os._exit(0)
    children.append(pid)
    wanted -= per_process


def stop(*_):
    for child in children:
        os.kill(child, signal.SIGTERM)
    for child in children:
        os.waitpid(child, 0)
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)
held = hold(wanted)
while True:
    signal.pause()
