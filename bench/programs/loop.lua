-- A counting loop with arithmetic and comparisons on numbers.
local n = tonumber(arg[1])
local total = 0
local i = 0
while i < n do
  local x = (i * 7 + 3) % 1000
  if x > 500 then
    total = total + x
  elseif x == 7 then
    total = total * 2 % 1000003
  else
    total = total - 1
  end
  i = i + 1
end
print(total)
