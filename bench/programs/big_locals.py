# Calls of a small function from a caller that holds a large local list.
import sys


def step(x):
    return (x * 3 + 1) % 1000


def caller(count):
    big = []
    for i in range(20000):
        big.append(i)
    acc = 0
    for i in range(count):
        acc = acc + step(i)
    return acc + len(big)


print(caller(int(sys.argv[1])))
