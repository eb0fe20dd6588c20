# A counting loop with arithmetic and comparisons on numbers.
import sys


def main():
    n = int(sys.argv[1])
    total = 0
    i = 0
    while i < n:
        x = (i * 7 + 3) % 1000
        if x > 500:
            total = total + x
        elif x == 7:
            total = total * 2 % 1000003
        else:
            total = total - 1
        i += 1
    print(total)


main()
