-- Start-up alone: the fixed cost of every run.
print(0)
