-- Keyed inserts into a large table, then lookups of those keys.
local n = tonumber(arg[1])
local m = {}
local count = 0
for i = 0, n - 1 do
  m["key" .. i] = i
  count = count + 1
end
local total = 0
for i = 0, n - 1 do
  total = total + m["key" .. ((i * 7) % n)]
end
print(count .. " " .. total)
