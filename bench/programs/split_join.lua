-- Splitting a large text into words and joining them again.
local function split(text, sep)
  local parts, start = {}, 1
  while true do
    local at = string.find(text, sep, start, true)
    if not at then
      parts[#parts + 1] = string.sub(text, start)
      return parts
    end
    parts[#parts + 1] = string.sub(text, start, at - 1)
    start = at + #sep
  end
end

local n = tonumber(arg[1])
local words = {}
for i = 0, n - 1 do
  words[#words + 1] = "w" .. (i % 97)
end
local text = table.concat(words, " ")
local total = 0
for _ = 1, 5 do
  local parts = split(text, " ")
  text = table.concat(parts, ",")
  parts = split(text, ",")
  text = table.concat(parts, " ")
  total = total + #parts
end
print(total .. " " .. #text)
