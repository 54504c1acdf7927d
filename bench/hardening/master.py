#!/usr/bin/env python3
# Items 3, 4 and 5 of docs/hardening.md: the master list service under floods
# (heartbeats from one address and from many), on 127.0.0.0/8 only.
#   python3 bench/hardening/master.py RINKMASTER
import os, re, select, socket, struct, subprocess, sys, time

MAGIC = b"Skar"
HEARTBEAT, INFO_QUERY, INFO_REPLY, MASTER_LIST = 32, 0, 1, 33

def start(binary):
    p = subprocess.Popen([binary, "--bind", "127.0.0.1", "--web-port", "0", "--udp-port", "0", "--run-seconds", "60"],
                         stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    m = re.search(r"TCP port (\d+), master list on UDP port (\d+)", line)
    return p, int(m.group(1)), int(m.group(2))

def cpu_ms(pid):
    f = open("/proc/%d/stat" % pid).read().split(")")[1].split()
    return (int(f[11]) + int(f[12])) * 1000 // os.sysconf("SC_CLK_TCK")

def udp(addr):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((addr, 0))
    s.setblocking(False)
    return s

def web_idle(binary):
    p, web, _ = start(binary)
    idle = []
    for i in range(40):
        c = socket.socket()
        c.bind(("127.0.0.32", 0))
        c.setblocking(False)
        try:
            c.connect(("127.0.0.1", web))
        except BlockingIOError:
            pass
        idle.append(c)
    time.sleep(0.5)
    c0 = cpu_ms(p.pid); t0 = time.time()
    time.sleep(2.0)
    cpu = (cpu_ms(p.pid) - c0) / ((time.time() - t0) * 1000.0)
    r = socket.socket(); r.settimeout(8)
    t = time.time()
    answered = None
    try:
        r.connect(("127.0.0.1", web))
        r.sendall(b"GET /orbanzel/serverinfo.php HTTP/1.1\r\nHost:x\r\n\r\n")
        data = r.recv(512)
        if data.startswith(b"HTTP/1.1 200"):
            answered = time.time() - t
    except OSError:
        pass
    p.terminate(); p.wait()
    for c in idle: c.close()
    return cpu, answered

def dotted(a):
    return socket.inet_ntoa(struct.pack(">I", a))

# 200 flooding sockets: `addresses` addresses from `first` on, 200 / addresses ports each.
def heartbeat_flood(binary, addresses, first):
    p, _, lport = start(binary)
    flood = [udp(dotted(first + i % addresses)) for i in range(200)]
    server = udp("127.0.0.8")
    start_t = time.time(); listed_after = None; beat_at = None
    checks_to_flood = 0
    while time.time() - start_t < 12 and listed_after is None:
        for s in flood:
            s.sendto(MAGIC + bytes([HEARTBEAT]), ("127.0.0.1", lport))
        if beat_at is None and time.time() - start_t > 1:
            server.sendto(MAGIC + bytes([HEARTBEAT]), ("127.0.0.1", lport)); beat_at = time.time()
        end = time.time() + 1.0
        while time.time() < end:
            r, _, _ = select.select([server, p.stdout] + flood, [], [], 0.05)
            for s in r:
                if s is p.stdout:  # the service says when its list changes
                    if re.search(r"\b1 server listed", p.stdout.readline()) and beat_at is not None:
                        listed_after = time.time() - beat_at
                    continue
                d, a = s.recvfrom(9000)
                if s is server and d[4] == INFO_QUERY:
                    qt = d[6:10]
                    # version 62, queryTime, players 0, mode 0, team 5, 32-byte name
                    server.sendto(MAGIC + bytes([INFO_REPLY, 62]) + qt + bytes([0, 0x50]) + b"Real".ljust(32, b"\0"), a)
                elif s in flood:
                    checks_to_flood += 1
    p.terminate(); p.wait()
    return listed_after, checks_to_flood, time.time() - start_t

def reply_reset(binary):
    p, _, lport = start(binary)
    place = lambda a: ((a * 2654435761) & 0xffffffff) >> 22
    victim_addr = 0x7f000005
    others = []
    a = 0x7f000100
    while len(others) < 8:
        if place(a) == place(victim_addr):
            others.append(udp(dotted(a)))
        a += 1
    victim = udp("127.0.0.5")
    t0 = time.time(); sent = 0
    while time.time() - t0 < 1.0:
        victim.sendto(MAGIC + bytes([MASTER_LIST]), ("127.0.0.1", lport))
        others[sent % 8].sendto(MAGIC + bytes([MASTER_LIST]), ("127.0.0.1", lport))
        sent += 1
        time.sleep(0.002)
    time.sleep(0.2)
    got = 0
    while True:
        r, _, _ = select.select([victim], [], [], 0.05)
        if not r: break
        victim.recvfrom(9000); got += 1
    seconds = time.time() - t0
    p.terminate(); p.wait()
    return got, sent, seconds

b = sys.argv[1]
cpu, answered = web_idle(b)
print("web: 40 idle connections from one address: CPU %.1f %% of a core; request answered %s" %
      (cpu * 100, "after %.3f s" % answered if answered is not None else "never (8 s)"))
for addresses, first in ((1, 0x7f000007), (20, 0x7f000200), (200, 0x7f000200)):
    listed, checks, secs = heartbeat_flood(b, addresses, first)
    print("heartbeats: %d address%s from %s, 200 ports in all, once a second: real server %s; "
          "%d checks to the flood in %.1f s" % (addresses, "" if addresses == 1 else "es", dotted(first),
          "listed %.3f s after its heartbeat" % listed if listed is not None else "never listed", checks, secs))
got, sent, secs = reply_reset(b)
print("replies: victim alternating with 8 colliding addresses, %d queries in %.1f s: %d replies" % (sent, secs, got))
