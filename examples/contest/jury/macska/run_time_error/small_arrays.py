# A jury's solution of the cat-and-mouse task whose arrays hold 64
# vertices: on a larger test it ends with an IndexError (exit 1).
import sys

NO_EDGE = 10000


def read_graph(text):
    words = text.split()
    n, edges, cat_start, mouse_start = (int(w) for w in words[:4])
    # Room for 64 vertices only: a larger test ends in an IndexError.
    cat = [[NO_EDGE] * 65 for _ in range(65)]
    mouse = [[NO_EDGE] * 65 for _ in range(65)]
    at = 4
    for _ in range(edges):
        a, b, c, m = (int(w) for w in words[at:at + 4])
        at += 4
        cat[a][b] = c
        mouse[a][b] = m
    return n, cat_start, mouse_start, cat, mouse


def answer(n, cat_start, mouse_start, cat, mouse):
    time = [row[:n + 1] for row in cat]
    for k in range(1, n + 1):
        tk = time[k]
        for i in range(1, n + 1):
            ti = time[i]
            tik = ti[k]
            for j in range(1, n + 1):
                if tik + tk[j] < ti[j]:
                    ti[j] = tik + tk[j]
    hole = [all(time[v][to] >= NO_EDGE for to in range(1, n + 1)) for v in range(n + 1)]
    cat_arrival = time[cat_start]
    arrival = [-1] * (n + 1)
    previous = [0] * (n + 1)
    settled = [False] * (n + 1)
    arrival[mouse_start] = 0
    reached = 0
    while True:
        nxt = 0
        for v in range(1, n + 1):
            if not settled[v] and arrival[v] >= 0 and (nxt == 0 or arrival[v] < arrival[nxt]):
                nxt = v
        if nxt == 0:
            break
        settled[nxt] = True
        if hole[nxt]:
            reached = nxt
            break
        for to in range(1, n + 1):
            t = arrival[nxt] + mouse[nxt][to]
            if not settled[to] and t < cat_arrival[to] and (arrival[to] < 0 or t < arrival[to]):
                arrival[to] = t
                previous[to] = nxt
    if reached == 0:
        return "0\r\n"
    way = [reached]
    while way[-1] != mouse_start:
        way.append(previous[way[-1]])
    return " ".join(str(v) for v in reversed(way)) + "\r\n"


def main():
    for name in ("macska.be", "MACSKA.BE"):
        try:
            with open(name, "rb") as f:
                text = f.read().decode("ascii")
            break
        except OSError:
            continue
    else:
        sys.exit("cannot read the test input macska.be")
    with open("macska.ki", "wb") as f:
        f.write(answer(*read_graph(text)).encode("ascii"))


main()
