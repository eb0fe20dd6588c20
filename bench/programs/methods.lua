-- Method calls on an object that change one of its fields.
local Counter = {}
Counter.__index = Counter

function Counter.new(count, step)
  return setmetatable({count = count or 0, step = step or 1}, Counter)
end

function Counter:add(k)
  self.count = self.count + k * self.step
  return self.count
end

function Counter:scale()
  self.count = self.count % 1000
end

local n = tonumber(arg[1])
local c = Counter.new(0, 3)
for i = 0, n - 1 do
  c:add(i % 5)
  if i % 100 == 0 then c:scale() end
end
print(c.count)
