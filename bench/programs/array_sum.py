# Building an array by appending, then summing it with a for loop.
import sys


def main():
    n = int(sys.argv[1])
    a = []
    for i in range(n):
        a.append(i * 2 + 1)
    total = 0
    for v in a:
        total = total + v
    print(len(a), total)


main()
