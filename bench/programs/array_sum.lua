-- Building an array by appending, then summing it with ipairs.
local n = tonumber(arg[1])
local a = {}
for i = 0, n - 1 do
  a[#a + 1] = i * 2 + 1
end
local total = 0
for _, v in ipairs(a) do
  total = total + v
end
print(#a .. " " .. total)
