-- Building a long string by appending short pieces to it. Lua strings are
-- immutable, so `s = s .. piece` copies the whole string on every step; the
-- language's own way to build one is a buffer table joined once.
local n = tonumber(arg[1])
local parts = {}
for i = 0, n - 1 do
  parts[#parts + 1] = "ab" .. (i % 10)
end
local s = table.concat(parts)
print(#s .. " " .. s:sub(n + 1, n + 12))
