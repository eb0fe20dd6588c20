# A list of numbers, for the memory table: the growth of the peak between
# two sizes, over the elements added, is what one element costs.
import sys


def main():
    n = int(sys.argv[1])
    a = []
    for i in range(n):
        a.append(i)
    total = 0
    for i in range(n):
        total = total + a[i]
    print(len(a), total)


main()
