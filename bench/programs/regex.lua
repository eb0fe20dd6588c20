-- Pattern matching over many lines: a yes/no test on each line and the
-- numbers taken out of the lines that match (Lua patterns: the same tests
-- written in the language's own pattern syntax).
local n = tonumber(arg[1])
local lines = {}
for i = 0, n - 1 do
  lines[#lines + 1] = "order " .. i .. " item" .. (i % 13) .. " qty " .. (i % 9) .. " price " .. (i % 101)
end
local matched, total = 0, 0
for _, line in ipairs(lines) do
  if string.find(line, "item1[0-2] qty [3-5]") then
    matched = matched + 1
    local nums = {}
    for d in string.gmatch(line, "%d+") do nums[#nums + 1] = d end
    total = total + tonumber(nums[4])
  end
end
print(matched .. " " .. total)
