# Nested loops over a two-dimensional list: build it, update every cell,
# then sum it.
import sys


def main():
    n = int(sys.argv[1])
    g = []
    for i in range(n):
        row = []
        for j in range(n):
            row.append((i * j) % 7)
        g.append(row)
    for i in range(n):
        for j in range(n):
            g[i][j] = g[i][j] + i
    total = 0
    for i in range(n):
        for j in range(n):
            total = total + g[i][j] * (j % 3)
    print(total)


main()
