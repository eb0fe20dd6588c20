-- Calls of a small function from a caller that holds a large local table.
local function step(x)
  return (x * 3 + 1) % 1000
end

local function caller(count)
  local big = {}
  for i = 0, 19999 do
    big[#big + 1] = i
  end
  local acc = 0
  for i = 0, count - 1 do
    acc = acc + step(i)
  end
  return acc + #big
end

print(caller(tonumber(arg[1])))
