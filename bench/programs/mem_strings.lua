-- A list of short strings, each its own ("s0" to "s2999999"), for the memory
-- table: the growth of the peak between two sizes, over the elements added.
local n = tonumber(arg[1])
local a = {}
for i = 0, n - 1 do
  a[i + 1] = "s" .. i
end
local length = 0
for i = 1, n do
  length = length + #a[i]
end
print(#a .. " " .. length)
