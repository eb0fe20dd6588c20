# An n x n grid of small numbers (lists in a list), for the memory table:
# its peak, and the growth of the peak over the empty run per cell.
# Unlike grid's, its numbers stay below 10, the small numbers python3 keeps
# once and shares.
import sys


def main():
    n = int(sys.argv[1])
    g = []
    for i in range(n):
        row = []
        for j in range(n):
            row.append((i + j) % 10)
        g.append(row)
    total = 0
    for i in range(n):
        for j in range(n):
            total = total + g[i][j]
    print(len(g), total)


main()
