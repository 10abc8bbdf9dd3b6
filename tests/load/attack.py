#!/usr/bin/env python3
"""Load and attack run against a playground it starts on 127.0.0.1.

Every attack is bounded in count and time, sends traffic only to loopback,
and the run stops by itself. It prints one row per attack (held or not, the
latencies it measured) and the server's peak memory, open descriptors and
child processes afterwards. The status is 0 when every attack was held.

    attack.py PLAYGROUND [--short] [--without trace] [--without latency-bound]
              [--without reply-memory]

Without the latency bound (for a sanitizer build) the starvation rows are
held to every compile answered, its p99 printed but not bounded, and the
large compile's replies to being clear refusals where they are not served.
Without reply memory (a sanitizer build keeps freed memory in quarantine)
the row of stepped compiles is left out.
"""

import json
import multiprocessing
import os
import select
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SHORT = "--short" in sys.argv
WITHOUT = {sys.argv[at + 1] for at in range(len(sys.argv) - 1) if sys.argv[at] == "--without"}
HOST = "127.0.0.1"
REPLY_WAIT = 10.0  # seconds a reply may take before the attack counts it lost


def scaled(full, short):
    return short if SHORT else full


class Server:
    def __init__(self, binary, *options, env=None, preexec=None):
        self.process = subprocess.Popen(
            [binary, "--port", "0", "--host", HOST, *options],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, preexec_fn=preexec)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline().decode() if ready else ""
        if "http://" not in line:
            self.process.kill()
            raise SystemExit("the playground did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1].strip(" /\n"))

    def status_field(self, name):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
        return 0

    def rss_kib(self):
        return self.status_field("VmRSS")

    def peak_rss_kib(self):
        return self.status_field("VmHWM")

    def open_descriptors(self):
        return len(os.listdir(f"/proc/{self.process.pid}/fd"))

    def children(self):
        count = 0
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == self.process.pid:
                count += 1
        return count

    def stop(self, limit=5.0):
        """Seconds SIGTERM took to end the server, or None past the limit."""
        start = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(limit)
            return time.monotonic() - start
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def request_bytes(method, path, port, body=b"", headers=None, content_type="application/json"):
    lines = [f"{method} {path} HTTP/1.1", f"Host: {HOST}:{port}", "Connection: close"]
    if content_type:
        lines.append("Content-Type: " + content_type)
    for name, value in (headers or {}).items():
        lines.append(f"{name}: {value}")
    if body and not any(name.lower() in ("content-length", "transfer-encoding") for name in (headers or {})):
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def exchange(port, data, wait=REPLY_WAIT, body_chunks=None):
    """Sends data, then each of body_chunks from another thread while the
    reply is read, and returns (status, headers, body, seconds); status 0
    when no reply came."""
    start = time.monotonic()
    connection = socket.create_connection((HOST, port), timeout=wait)
    reply = b""

    def send_all():
        try:
            connection.sendall(data)
            for chunk in body_chunks or ():
                connection.sendall(chunk)
        except OSError:
            pass

    sender = threading.Thread(target=send_all, daemon=True)
    sender.start()
    try:
        deadline = start + wait
        while time.monotonic() < deadline:
            connection.settimeout(max(0.01, deadline - time.monotonic()))
            got = connection.recv(65536)
            if not got:
                break
            reply += got
            if reply_complete(reply):
                break
    except OSError:
        pass
    finally:
        connection.shutdown(socket.SHUT_RDWR) if sender.is_alive() else None
        sender.join(wait)
        connection.close()
    seconds = time.monotonic() - start
    head, _, body = reply.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    if not lines[0].startswith("HTTP/1."):
        return 0, {}, b"", seconds
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), value.strip())
    return int(lines[0].split()[1]), headers, body, seconds


def reply_complete(reply):
    head, found, body = reply.partition(b"\r\n\r\n")
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if found and name.strip().lower() == b"content-length":
            return len(body) >= int(value)
    return False


def exchange_all(port, data, half_close=False, wait=REPLY_WAIT):
    """Sends data, shuts the sending side down when half_close, and reads
    until the server closes the connection: (the replies as (status, header
    lines, body), whether the server closed, seconds)."""
    start = time.monotonic()
    connection = socket.create_connection((HOST, port), timeout=wait)
    received, closed = b"", False
    try:
        connection.sendall(data)
        if half_close:
            connection.shutdown(socket.SHUT_WR)
        while time.monotonic() < start + wait:
            connection.settimeout(max(0.01, start + wait - time.monotonic()))
            got = connection.recv(65536)
            if not got:
                closed = True
                break
            received += got
    except OSError:
        closed = True
    finally:
        connection.close()
    replies = []
    while True:
        head, found, rest = received.partition(b"\r\n\r\n")
        if not found or not head.startswith(b"HTTP/1."):
            break
        lines = head.decode("latin-1").split("\r\n")
        length = next((int(line.split(":", 1)[1]) for line in lines[1:]
                       if line.lower().startswith("content-length:")), 0)
        replies.append((int(lines[0].split()[1]), lines[1:], rest[:length]))
        received = rest[length:]
    return replies, closed, time.monotonic() - start


def half_closed(server):
    """A client that sends its whole request and then shuts its sending side
    down, as nc -N does, is still there to be answered."""
    port = server.port
    compile_body = b'{"compiler":"barecomp","source":"a:=b*2+c"}'
    run_body = b'{"listing":"\\tMOV   AX,[B]\\r\\n\\tMOV   [A],AX\\r\\n","inputs":{"B":7}}'
    rows = []
    for name, path, body in (("compile", "/api/compile", compile_body), ("run", "/api/run", run_body),
                             ("refused compile", "/api/compile", b"{")):
        replies, closed, seconds = exchange_all(port, request_bytes("POST", path, port, body), half_close=True)
        statuses = [reply[0] for reply in replies]
        connection_lines = [line for reply in replies for line in reply[1] if line.lower().startswith("connection:")]
        wanted = 400 if body == b"{" else 200
        rows.append(Row(f"half-closed client, {name}", statuses == [wanted] and len(connection_lines) == 1 and closed,
                        [seconds], f"statuses {statuses}, {len(connection_lines)} Connection lines"))
    return rows


def framing(server):
    """Requests whose length or fields could be read two ways are refused
    and the connection closed: the tail never comes back as a request."""
    port = server.port
    host = f"Host: {HOST}:{port}\r\n"
    body = b'{"compiler":"barecomp","source":"a:=1"}'
    tail = f"GET /api/examples HTTP/1.1\r\n{host}\r\n".encode()
    sized = len(body)

    def post(fields):
        return (f"POST /api/compile HTTP/1.1\r\n{host}Content-Type: application/json\r\n{fields}\r\n").encode() + \
            body + tail
    cases = [
        ("Content-Length: 38abc", post(f"Content-Length: {sized}abc\r\n"), 400),
        ("two different Content-Length", post(f"Content-Length: {sized}\r\nContent-Length: {sized + 40}\r\n"), 400),
        ("two equal Content-Length", post(f"Content-Length: {sized}\r\nContent-Length: {sized}\r\n"), 400),
        ("Transfer-Encoding folded, Content-Length",
         post(f"X-Note: a\r\n Transfer-Encoding: chunked\r\nContent-Length: {sized}\r\n"), 400),
        ("Transfer-Encoding : chunked, Content-Length", post(f"Transfer-Encoding : chunked\r\nContent-Length: {sized}\r\n"),
         400),
        ("obs-fold", post(f"Content-Length: {sized}\r\nX-Note: a\r\n\tb\r\n"), 400),
        ("two Host fields", (f"GET /api/examples HTTP/1.1\r\n{host}{host}\r\n").encode() + tail, 400),
        ("request line over 64 KiB", (f"GET /{'a' * (64 << 10)} HTTP/1.1\r\n{host}\r\n").encode(), 414),
    ]
    rows = []
    for name, data, wanted in cases:
        replies, closed, seconds = exchange_all(port, data)
        statuses = [reply[0] for reply in replies]
        rows.append(Row(name, statuses == [wanted] and closed, [seconds],
                        f"statuses {statuses}, {'closed' if closed else 'left open'}"))
    return rows


HEAVY_SOURCE = "x:=a" + "*a" * 7600 + "\n" * 999
SMALL_SOURCE = "a:=1\nb:=a*2\nc:=b+a\nd:=c-1\ne:=d/2\n"


def compile_request(port, compiler, source):
    body = json.dumps({"compiler": compiler, "source": source}).encode()
    return request_bytes("POST", "/api/compile", port, body)


def heavy_clients(port, count, seconds, results, data=None):
    """Runs in a process of its own, so that its threads do not hold up the
    measuring one: count clients each sending the request (by default the
    slow source) in a loop."""
    statuses, lock, end = [], threading.Lock(), time.monotonic() + seconds
    data = data or compile_request(port, "spacedcomp", HEAVY_SOURCE)

    def loop():
        while time.monotonic() < end:
            # At the end a request still under way is dropped, unread.
            status, _, body, took = exchange(port, data, wait=end - time.monotonic())
            if status == 0 and time.monotonic() >= end:
                break
            clear = status == 200 or (status in (503, 504) and b'"message"' in body)
            with lock:
                statuses.append(status if clear else -status)
    threads = [threading.Thread(target=loop) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.put(statuses)


def starvation(binary):
    """Heavy clients looping on a source slow to map, while a five-line
    compile is sent again and again, on a server held to two cores. The
    short form's few seconds give too few compiles for a p99 that one
    stall on a shared machine cannot move: it is held to a wider bound."""
    heavy, seconds, pause, bound = scaled(16, 4), scaled(20.0, 4.0), scaled(0.05, 0.01), scaled(0.1, 0.25)
    if "latency-bound" in WITHOUT:
        bound = float("inf")
    cores = sorted(os.sched_getaffinity(0))[:2]
    server = Server(binary, preexec=lambda: os.sched_setaffinity(0, cores))
    try:
        results = multiprocessing.get_context("fork").Queue()
        clients = multiprocessing.get_context("fork").Process(
            target=heavy_clients, args=(server.port, heavy, seconds, results))
        clients.start()
        time.sleep(1.0)
        latencies, failures = [], 0
        small = compile_request(server.port, "spacedcomp", SMALL_SOURCE)
        while clients.is_alive() and len(latencies) < 1000:
            status, _, _, took = exchange(server.port, small)
            latencies.append(took)
            failures += status != 200
            time.sleep(pause)
        heavy_statuses = results.get(timeout=60)
        clients.join()
    finally:
        server.stop()
    p99 = sorted(latencies)[min(len(latencies) - 1, int(0.99 * len(latencies)))] if latencies else 1.0
    answered = {status: heavy_statuses.count(status) for status in sorted(set(heavy_statuses))}
    unclear = sum(count for status, count in answered.items() if status < 0)
    return Row(f"5-line compile beside {heavy} heavy clients on {len(cores)} cores",
               latencies and failures == 0 and p99 < bound and unclear == 0, latencies,
               f"{len(latencies)} compiles, {failures} failed, p99 {p99 * 1000:.0f} ms; heavy replies {answered}")


LONG_RUN = json.dumps({"listing": "L1:\r\n\tJMP   L1\r\n", "max_steps": 1000000}).encode()
LARGE_SOURCE = "BEGIN\n" + "xyzw:=xyzw*2+1;\n" * 7800 + "END.\n"


def large_beside_long_runs(binary):
    """Eight clients looping on a run of a jump loop for 1,000,000 steps
    (90 bytes, some 40 ms each), while a 126 KB compile is sent again and
    again on a server held to two cores: it must be served at least every
    other try, not refused 503 behind requests that came after it."""
    looping, tries, seconds = 8, scaled(10, 4), scaled(20.0, 8.0)
    cores = sorted(os.sched_getaffinity(0))[:2]
    server = Server(binary, preexec=lambda: os.sched_setaffinity(0, cores))
    try:
        results = multiprocessing.get_context("fork").Queue()
        run = request_bytes("POST", "/api/run", server.port, LONG_RUN)
        clients = multiprocessing.get_context("fork").Process(
            target=heavy_clients, args=(server.port, looping, seconds, results, run))
        clients.start()
        time.sleep(1.0)
        statuses, latencies = [], []
        large = compile_request(server.port, "progcomp", LARGE_SOURCE)
        # Each try starts while the long runs go on.
        while clients.is_alive() and len(statuses) < tries:
            status, _, _, took = exchange(server.port, large)
            statuses.append(status)
            latencies.append(took)
        results.get(timeout=60)
        clients.join()
    finally:
        server.stop()
    served = statuses.count(200)
    enough = len(statuses) == tries and 2 * served >= tries
    if "latency-bound" in WITHOUT:
        # Compiles as slow as the sanitizers make them fit fewer tries in.
        enough = statuses and all(status in (200, 503, 504) for status in statuses)
    return Row(f"126 KB compile beside {looping} clients of long runs on {len(cores)} cores",
               enough, latencies,
               f"{served} of {len(statuses)} served, statuses {sorted(set(statuses))}")


STEPPED_PROGRAM = "BEGIN\n" + "IF a THEN b:=c ELSE d:=e;\n" * 3000 + "END.\n"


def reply_memory(binary):
    """Clients looping on a compile of a 3000-line program with the compile's
    steps asked for: each reply holds several megabytes of trace. The server's
    peak memory, and what it keeps two seconds after the last reply."""
    clients, seconds = scaled(32, 16), scaled(10.0, 3.0)
    peak_bound, after_bound = scaled(768, 512), scaled(256, 64)
    server = Server(binary)
    try:
        results = multiprocessing.get_context("fork").Queue()
        body = json.dumps({"compiler": "progcomp", "source": STEPPED_PROGRAM, "steps": True}).encode()
        data = request_bytes("POST", "/api/compile", server.port, body)
        looping = multiprocessing.get_context("fork").Process(
            target=heavy_clients, args=(server.port, clients, seconds, results, data))
        looping.start()
        statuses = results.get(timeout=seconds + 60)
        looping.join()
        peak = server.peak_rss_kib() >> 10
        time.sleep(2.0)
        after = server.rss_kib() >> 10
    finally:
        server.stop()
    answered = {status: statuses.count(status) for status in sorted(set(statuses))}
    return Row(f"reply memory, {clients} clients of stepped 3000-line compiles",
               peak <= peak_bound and after <= after_bound and statuses.count(200) > 0 and min(statuses) > 0, [],
               f"peak {peak} MB, {after} MB 2 s after; replies {answered}")


def split_request(server):
    """A kept-alive connection whose client writes each request's head and
    its body apart, as a browser does with a larger body, against requests
    written whole on the same connection: the split ones may not wait for a
    delayed acknowledgement (40 ms or more) on top."""
    body = b'{"compiler":"barecomp","source":"a:=b*2+c"}'
    whole = request_bytes("POST", "/api/compile", server.port, body).replace(b"Connection: close", b"Connection: keep-alive")
    head = whole[:len(whole) - len(body)]
    connection = socket.create_connection((HOST, server.port), timeout=REPLY_WAIT)
    split_times, whole_times, statuses = [], [], []

    def exchange_on(*writes):
        start = time.monotonic()
        for data in writes:
            connection.sendall(data)
        reply = b""
        while not reply_complete(reply):
            got = connection.recv(65536)
            if not got:
                break
            reply += got
        statuses.append(int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.") else 0)
        return time.monotonic() - start
    try:
        for _ in range(scaled(20, 10)):
            split_times.append(exchange_on(head, body))
            whole_times.append(exchange_on(whole))
    except OSError:
        statuses.append(0)
    finally:
        connection.close()
    split, written_whole = (statistics.median(times) if times else 1.0 for times in (split_times, whole_times))
    return Row("kept-alive requests written as head and body apart", set(statuses) == {200} and split < written_whole + 0.02,
               split_times, f"{len(split_times)} replies, statuses {sorted(set(statuses))}, "
                            f"median {written_whole * 1000:.1f} ms written whole")


def compile_once(port):
    body = b'{"compiler":"barecomp","source":"a:=b*2+c"}'
    status, _, _, seconds = exchange(port, request_bytes("POST", "/api/compile", port, body))
    return status, seconds


class Row:
    def __init__(self, name, held, latencies=(), note=""):
        self.name, self.held, self.latencies, self.note = name, held, sorted(latencies), note

    def cells(self):
        def ms(value):
            return f"{value * 1000:.1f}"
        if self.latencies:
            p99 = self.latencies[min(len(self.latencies) - 1, int(0.99 * len(self.latencies)))]
            figures = [ms(self.latencies[0]), ms(statistics.median(self.latencies)), ms(p99)]
        else:
            figures = ["-", "-", "-"]
        return [self.name, "held" if self.held else "NOT HELD", *figures, self.note]


def chunked_body(server):
    megabytes = scaled(256, 16)
    piece = b"x" * (1 << 20)
    chunks = (b"%x\r\n" % len(piece) + piece + b"\r\n" for _ in range(megabytes))
    before = server.rss_kib()
    head = request_bytes("POST", "/api/compile", server.port, headers={"Transfer-Encoding": "chunked"})
    status, _, _, seconds = exchange(server.port, head, body_chunks=list(chunks) + [b"0\r\n\r\n"])
    grown = max(0, server.peak_rss_kib() - before) // 1024
    return Row(f"chunked body of {megabytes} MiB", status == 413, [seconds], f"status {status}, peak grew {grown} MB")


def gzip_body(server):
    megabytes = scaled(512, 32)
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = b"0" * (1 << 20)
    packed = b"".join(packer.compress(zeros) for _ in range(megabytes)) + packer.flush()
    head = request_bytes("POST", "/api/compile", server.port, packed, {"Content-Encoding": "gzip"})
    status, _, _, seconds = exchange(server.port, head)
    return Row(f"gzip body of {len(packed) >> 10} KiB inflating to {megabytes} MiB", status in (413, 415),
               [seconds], f"status {status}")


class Holders:
    """Idle sockets that send nothing, and slow ones that send a header line
    at a time; each is opened again when the server closes it."""

    def __init__(self, port, idle, slow, interval):
        self.port, self.interval = port, interval
        self.stopping = threading.Event()
        self.reopened = 0
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.hold, args=(kind,), daemon=True)
                        for kind in ["idle"] * idle + ["slow"] * slow]
        for thread in self.threads:
            thread.start()

    def hold(self, kind):
        while not self.stopping.is_set():
            try:
                connection = socket.create_connection((HOST, self.port), timeout=5)
            except OSError:
                self.stopping.wait(0.1)
                continue
            try:
                if kind == "slow":
                    connection.sendall(f"POST /api/compile HTTP/1.1\r\nHost: {HOST}:{self.port}\r\n".encode())
                while not self.stopping.wait(self.interval if kind == "slow" else 0.2):
                    if kind == "slow":
                        connection.sendall(b"X-Slow: 1\r\n")
                    elif select.select([connection], [], [], 0)[0] and not connection.recv(1024):
                        break
            except OSError:
                pass
            finally:
                connection.close()
            with self.lock:
                self.reopened += 1

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(10)


def slow_and_idle(server):
    idle, slow = scaled(200, 40), scaled(50, 10)
    holding = scaled(30.0, 6.0)
    holders = Holders(server.port, idle, slow, scaled(3.0, 1.0))
    time.sleep(1.0)
    latencies, failures = [], 0
    end = time.monotonic() + holding
    while time.monotonic() < end:
        status, seconds = compile_once(server.port)
        latencies.append(seconds)
        failures += status != 200
        time.sleep(0.05)
    holders.stop()
    p99 = sorted(latencies)[min(len(latencies) - 1, int(0.99 * len(latencies)))]
    return Row(f"compile with {idle} idle and {slow} slow connections", failures == 0 and p99 < 0.1, latencies,
               f"{len(latencies)} compiles, {failures} failed, {holders.reopened} holders reopened")


def burst(server):
    """200 connections at once while the server is stopped, so that only the
    listen backlog can take them in; then each is answered."""
    count = 200
    sockets = []
    server.process.send_signal(signal.SIGSTOP)
    try:
        for _ in range(count):
            connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            connection.setblocking(False)
            connection.connect_ex((HOST, server.port))
            sockets.append(connection)
        _, writable, _ = select.select([], sockets, [], 1.0)
        connected = [connection for connection in writable
                     if connection.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0]
    finally:
        server.process.send_signal(signal.SIGCONT)
    request = request_bytes("GET", "/", server.port, content_type=None)
    start = time.monotonic()
    latencies, answered = [], 0
    for connection in connected:
        try:
            connection.setblocking(True)
            connection.sendall(request)
        except OSError:
            pass
    for connection in connected:
        try:
            connection.settimeout(max(0.01, start + REPLY_WAIT - time.monotonic()))
            if connection.recv(12).startswith(b"HTTP/1.1 200"):
                answered += 1
                latencies.append(time.monotonic() - start)
        except OSError:
            pass
    for connection in sockets:
        connection.close()
    return Row(f"burst of {count} connections", answered == count, latencies,
               f"{len(connected)} taken in by the backlog, {answered} answered")


def refused_request(name, server, data, allowed=lambda status: 400 <= status < 500):
    status, headers, _, seconds = exchange(server.port, data)
    return Row(name, allowed(status), [seconds], f"status {status}")


def cross_site(server):
    port = server.port
    body = b'{"compiler":"barecomp","source":"a:=1"}'
    foreign = {"Origin": "http://evil.example"}
    rows = [
        refused_request("cross-site text/plain POST", server,
                        request_bytes("POST", "/api/compile", port, body, foreign, "text/plain")
                        .replace(f"Host: {HOST}:{port}".encode(), b"Host: evil.example")),
        refused_request("foreign Host", server,
                        request_bytes("POST", "/api/compile", port, body)
                        .replace(f"Host: {HOST}:{port}".encode(), b"Host: evil.example")),
        refused_request("foreign Origin", server, request_bytes("POST", "/api/compile", port, body, foreign)),
        refused_request("text/plain body", server, request_bytes("POST", "/api/compile", port, body,
                                                                  content_type="text/plain")),
    ]
    return rows


def security_headers(server):
    port = server.port
    replies = [exchange(port, request_bytes("GET", path, port, content_type=None)) for path in ("/", "/api/examples",
                                                                                               "/missing")]
    replies.append(exchange(port, request_bytes("POST", "/api/compile", port, b"{")))
    missing = [str(status) for status, headers, _, _ in replies
               if "content-security-policy" not in headers or headers.get("x-content-type-options") != "nosniff"]
    return Row("CSP and nosniff on every reply", not missing, [reply[3] for reply in replies],
               "missing on " + ", ".join(missing) if missing else "")


def ranges(server):
    port = server.port
    api = exchange(port, request_bytes("GET", "/api/examples", port, headers={"Range": "bytes=0-9"}, content_type=None))
    whole = exchange(port, request_bytes("GET", "/app.js", port, content_type=None))
    many = ",".join(["0-"] * 2700)
    static = exchange(port, request_bytes("GET", "/app.js", port, headers={"Range": "bytes=" + many},
                                          content_type=None))
    return [Row("range on the API", api[0] == 200, [api[3]], f"status {api[0]}"),
            Row("2700 ranges on a static file", len(static[2]) <= len(whole[2]), [static[3]],
                f"status {static[0]}, {len(static[2])} bytes for a {len(whole[2])}-byte file")]


def input_values(server):
    port = server.port
    listing = rb'"\tMOV   AX,[B]\r\n\tMOV   [A],AX\r\n"'
    rows = []
    for value in ("18446744073709551000", "65536", "-32769"):
        body = b'{"listing":%s,"inputs":{"B":%s}}' % (listing, value.encode())
        rows.append(refused_request(f"input B = {value}", server, request_bytes("POST", "/api/run", port, body),
                                    lambda status: status == 400))
    return rows


def port_in_use(binary, server):
    start = time.monotonic()
    second = subprocess.Popen([binary, "--port", str(server.port), "--host", HOST], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    try:
        _, message = second.communicate(timeout=3)
    except subprocess.TimeoutExpired:
        second.terminate()
        _, message = second.communicate()
        return Row("second server on the same port", False, [], "it started and shared the port")
    message = message.decode().strip()
    return Row("second server on the same port", second.returncode != 0 and bool(message), [time.monotonic() - start],
               f"status {second.returncode}: {message[:60]}")


def stalled_assembler(binary):
    """nasm that never ends, and a client that leaves while it waits."""
    with tempfile.TemporaryDirectory() as folder:
        fake = os.path.join(folder, "nasm")
        with open(fake, "w") as script:
            script.write("#!/bin/sh\nexec sleep 30\n")
        os.chmod(fake, 0o700)
        env = dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""))
        server = Server(binary, env=env)
        try:
            body = b'{"listing":"\\tXOR   AX,AX\\r\\n"}'
            status, _, _, seconds = exchange(server.port, request_bytes("POST", "/api/run", server.port, body))
            limited = Row("nasm that never ends", status != 200 and seconds < 3.5, [seconds], f"status {status}")

            connection = socket.create_connection((HOST, server.port), timeout=5)
            connection.sendall(request_bytes("POST", "/api/run", server.port, body))
            time.sleep(0.5)
            running = server.children()
            # Reset, not closed: a client that only closes may still read.
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()
            left = time.monotonic()
            while server.children() and time.monotonic() - left < 3:
                time.sleep(0.02)
            gone = time.monotonic() - left
            abandoned = Row("client reset while nasm runs", running > 0 and gone < 0.5, [gone],
                            f"{running} running before, ended after {gone * 1000:.0f} ms")
        finally:
            server.stop()
    return [limited, abandoned]


def trace_reply(server):
    """A loop of 28 bytes that fills the stack, run for 10,000 traced steps."""
    listing = r"L1:\r\n\tPUSH  AX\r\n\tJMP   L1\r\n"
    body = b'{"listing":"%s","max_steps":20000}' % listing.encode()
    status, _, reply, seconds = exchange(server.port, request_bytes("POST", "/api/run", server.port, body))
    return Row("run trace of 10,000 steps", status == 200 and len(reply) <= 1 << 20, [seconds],
               f"status {status}, {len(reply) >> 10} KiB reply, server peak {server.peak_rss_kib() >> 10} MB")


def sigterm_with_drip(server):
    connection = socket.create_connection((HOST, server.port), timeout=5)
    connection.sendall(f"POST /api/compile HTTP/1.1\r\nHost: {HOST}:{server.port}\r\n".encode())
    time.sleep(0.5)
    connection.sendall(b"X-Drip: 1\r\n")
    seconds = server.stop()
    connection.close()
    status = server.process.returncode
    note = "did not end within 5 s" if seconds is None else f"exit status {status}"
    return Row("SIGTERM with a dripping client", seconds is not None and seconds < 2.0 and status == 0,
               [seconds] if seconds is not None else [], note)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    binary = sys.argv[1]
    rows = []
    server = Server(binary)
    try:
        return run_attacks(binary, server, rows)
    finally:
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()


def run_attacks(binary, server, rows):
    rows.append(chunked_body(server))
    rows.append(gzip_body(server))
    rows.append(slow_and_idle(server))
    rows.append(burst(server))
    rows += cross_site(server)
    rows.append(security_headers(server))
    rows += ranges(server)
    rows += input_values(server)
    rows += half_closed(server)
    rows += framing(server)
    rows.append(port_in_use(binary, server))
    rows.append(split_request(server))
    if "trace" not in WITHOUT:
        rows.append(trace_reply(server))
    time.sleep(scaled(6.0, 6.0))  # the holders' sockets close on the server's side
    peak, descriptors, children = server.peak_rss_kib() // 1024, server.open_descriptors(), server.children()
    rows.append(sigterm_with_drip(server))
    rows += stalled_assembler(binary)
    rows.append(starvation(binary))
    rows.append(large_beside_long_runs(binary))
    if "reply-memory" not in WITHOUT:
        rows.append(reply_memory(binary))

    table = [["attack", "held", "min ms", "median ms", "p99 ms", "note"]] + [row.cells() for row in rows]
    widths = [max(len(line[column]) for line in table) for column in range(len(table[0]))]
    for line in table:
        print("  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip())
    print(f"server peak RSS {peak} MB, open descriptors {descriptors}, child processes {children} (after the attacks)")
    held = all(row.held for row in rows) and peak < 100 and children == 0
    print("every attack held" if held else "NOT every attack held")
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
