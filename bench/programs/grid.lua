-- Nested loops over a two-dimensional table: build it, update every cell,
-- then sum it.
local n = tonumber(arg[1])
local g = {}
for i = 0, n - 1 do
  local row = {}
  for j = 0, n - 1 do
    row[j] = (i * j) % 7
  end
  g[i] = row
end
for i = 0, n - 1 do
  for j = 0, n - 1 do
    g[i][j] = g[i][j] + i
  end
end
local total = 0
for i = 0, n - 1 do
  for j = 0, n - 1 do
    total = total + g[i][j] * (j % 3)
  end
end
print(total)
