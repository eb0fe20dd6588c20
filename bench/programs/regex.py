# Regular-expression matching over many lines: a yes/no test on each line
# and the numbers taken out of the lines that match.
import re
import sys


def main():
    n = int(sys.argv[1])
    lines = []
    for i in range(n):
        lines.append("order " + str(i) + " item" + str(i % 13) + " qty " + str(i % 9)
                     + " price " + str(i % 101))
    matched = 0
    total = 0
    for line in lines:
        if re.search(r"item1[0-2] qty [3-5]", line):
            matched += 1
            nums = re.findall(r"[0-9]+", line)
            total = total + int(nums[3])
    print(matched, total)


main()
