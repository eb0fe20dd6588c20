# Splitting a large text into words and joining them again.
import sys


def main():
    n = int(sys.argv[1])
    words = []
    for i in range(n):
        words.append("w" + str(i % 97))
    text = " ".join(words)
    total = 0
    for _ in range(5):
        parts = text.split(" ")
        text = ",".join(parts)
        parts = text.split(",")
        text = " ".join(parts)
        total = total + len(parts)
    print(total, len(text))


main()
