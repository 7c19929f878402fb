"""Helpers for the reliability scripts: free ports, a server and a redis-server on loopback, timed requests."""
import os
import signal
import socket
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("VELMORA_BUILD", os.path.join(ROOT, "build", "native"))
SERVER = os.path.join(BUILD, "server", "velmora-server")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=20):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.02)
    raise RuntimeError(f"nothing listens on {port}")


def scratch():
    return tempfile.mkdtemp(prefix="velmora-rel-")


def start_server(port, store, web, extra=(), log=None, fd_limit=None):
    cmd = [SERVER, "--listen", f"127.0.0.1:{port}", "--store", store, "--web", web, "--threads", "2",
           "--log-level", "warn", "--post-rate", "0", *extra]
    preexec = None
    if fd_limit:
        import resource
        preexec = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (fd_limit, fd_limit))
    proc = subprocess.Popen(cmd, stdout=log or subprocess.DEVNULL, stderr=log or subprocess.DEVNULL, preexec_fn=preexec)
    wait_port(port)
    return proc


def start_redis(port, folder):
    proc = subprocess.Popen(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--dir", folder,
                             "--appendonly", "yes", "--appendfsync", "always", "--save", "", "--logfile", ""],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(port)
    return proc


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGCONT)
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def get(port, path, source="127.0.0.1", timeout=10.0):
    """One GET on a new connection; returns (status or 0, seconds)."""
    begin = time.perf_counter()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0)) as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        status = int(data.split(b" ", 2)[1]) if data.startswith(b"HTTP/1.1 ") else 0
    except OSError:
        status = 0
    return status, time.perf_counter() - begin


def summary(name, samples):
    times = sorted(t for _, t in samples)
    ok = sum(1 for s, _ in samples if s)
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] * 1000
    statuses = sorted({s for s, _ in samples})
    print(f"{name:<34} {len(samples):>6} requests  answered {ok:>6}  statuses {statuses}  "
          f"p50 {pick(0.5):7.2f} ms  p99 {pick(0.99):7.2f} ms  max {times[-1] * 1000:7.2f} ms")
