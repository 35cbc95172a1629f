#!/usr/bin/env python3
"""Runs a command with a pseudo-terminal of a fixed size as its standard input, output and error,
and prints what the terminal received, as a user would see it in an 80-column terminal. Line ends
come out as '\\n' and the escape character as the two characters '\\e', so that colour sequences
can be read and compared in a golden file. The last line is '[exit STATUS]'.

    run-in-pty.py COLUMNS ROWS COMMAND [ARGUMENT...]
"""
import errno
import fcntl
import os
import struct
import subprocess
import sys
import termios


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    columns, rows, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                             start_new_session=True)
    os.close(slave)
    received = bytearray()
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError as error:  # the terminal closes with EIO once the child has exited
            if error.errno != errno.EIO:
                raise
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    status = child.wait()
    text = bytes(received).replace(b"\r\n", b"\n").replace(b"\x1b", b"\\e")
    sys.stdout.buffer.write(text)
    sys.stdout.buffer.write(b"[exit %d]\n" % status)
    return 0


if __name__ == "__main__":
    sys.exit(main())
