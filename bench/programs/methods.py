# Method calls on an object that change one of its attributes.
import sys


class Counter:
    def __init__(self, count=0, step=1):
        self.count = count
        self.step = step

    def add(self, k):
        self.count = self.count + k * self.step
        return self.count

    def scale(self):
        self.count = self.count % 1000


def main():
    n = int(sys.argv[1])
    c = Counter(0, 3)
    for i in range(n):
        c.add(i % 5)
        if i % 100 == 0:
            c.scale()
    print(c.count)


main()
