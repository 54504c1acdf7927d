#!/usr/bin/env python3
"""The container recipe and the fleet manifest agree with the server: Debian 12,
the server's default game port over UDP, a rinkquery health check, the fleet's
SDK health settings and shutdown-after-game. Exit 77 (skipped) without PyYAML."""
import re
import sys

try:
    import yaml
except ImportError:
    print("PyYAML is not installed; skipped")
    sys.exit(77)

GAME_PORT = 27585
deploy = sys.argv[1]
problems = []

dockerfile = open(deploy + "/Dockerfile").read()
for pattern in [r"^FROM debian:12\b", r"^FROM debian:12-slim$", r"^EXPOSE %d/udp$" % GAME_PORT,
                r"^HEALTHCHECK .*\n?.*rinkquery\", \"127\.0\.0\.1:%d\"" % GAME_PORT, r"^USER rinkserver$",
                r"^ENTRYPOINT \[\"/usr/local/bin/rinkserver\"\]$"]:
    if not re.search(pattern, dockerfile, re.M):
        problems.append("Dockerfile lacks " + pattern)

def holding(node, key):
    """The first mapping under node (depth first) that has key, or {}."""
    if isinstance(node, dict):
        if key in node:
            return node
        children = node.values()
    elif isinstance(node, list):
        children = node
    else:
        return {}
    for child in children:
        found = holding(child, key)
        if found:
            return found
    return {}


docs = list(yaml.safe_load_all(open(deploy + "/fleet.yaml")))
fleets = [d for d in docs if d and d.get("kind") == "Fleet"]
if len(fleets) != 1 or fleets[0].get("apiVersion") != "agones.dev/v1":
    problems.append("fleet.yaml holds no agones.dev/v1 Fleet")
else:
    game = holding(fleets[0], "ports")  # the game server's template
    ports = game.get("ports", [])
    if not any(p.get("containerPort") == GAME_PORT and p.get("protocol") == "UDP" for p in ports):
        problems.append("the Fleet does not expose UDP %d" % GAME_PORT)
    health = game.get("health", {})
    if health.get("disabled") or health.get("periodSeconds", 0) < 4:
        problems.append("the Fleet's health check must allow for a ping every 2 s")
    container = (holding(game, "containers").get("containers") or [{}])[0]
    if "--shutdown-after-game" not in container.get("args", []):
        problems.append("the Fleet's servers do not ask to be replaced after a Game")
    mounts = [m.get("mountPath") for m in container.get("volumeMounts", [])]
    if "/var/lib/rinkserver" not in mounts:
        problems.append("the Fleet does not give the server its config.txt")

for p in problems:
    print(p)
print("deploy files agree" if not problems else "%d problem(s)" % len(problems))
sys.exit(1 if problems else 0)
