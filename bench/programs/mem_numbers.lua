-- A list of numbers, for the memory table: the growth of the peak between
-- two sizes, over the elements added, is what one element costs.
local n = tonumber(arg[1])
local a = {}
for i = 0, n - 1 do
  a[i + 1] = i
end
local total = 0
for i = 1, n do
  total = total + a[i]
end
print(#a .. " " .. total)
