# A list of short strings, each its own ("s0" to "s2999999"), for the memory
# table: the growth of the peak between two sizes, over the elements added.
import sys


def main():
    n = int(sys.argv[1])
    a = []
    for i in range(n):
        a.append("s" + str(i))
    length = 0
    for i in range(n):
        length = length + len(a[i])
    print(len(a), length)


main()
