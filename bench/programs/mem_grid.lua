-- An n x n grid of small numbers (tables in a table), for the memory table:
-- its peak, and the growth of the peak over the empty run per cell.
-- Unlike grid's, its numbers stay below 10, the small numbers python3 keeps
-- once and shares.
local n = tonumber(arg[1])
local g = {}
for i = 0, n - 1 do
  local row = {}
  for j = 0, n - 1 do
    row[j + 1] = (i + j) % 10
  end
  g[i + 1] = row
end
local total = 0
for i = 1, n do
  local row = g[i]
  for j = 1, n do
    total = total + row[j]
  end
end
print(#g .. " " .. total)
