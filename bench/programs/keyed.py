# Keyed inserts into a large dictionary, then lookups of those keys.
import sys


def main():
    n = int(sys.argv[1])
    m = {}
    for i in range(n):
        m["key" + str(i)] = i
    total = 0
    for i in range(n):
        total = total + m["key" + str((i * 7) % n)]
    print(len(m), total)


main()
