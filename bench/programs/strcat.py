# Building a long string by appending short pieces to it.
import sys


def main():
    n = int(sys.argv[1])
    s = ""
    for i in range(n):
        s += "ab" + str(i % 10)
    print(len(s), s[n:n + 12])


main()
