-- Method calls: functions stored as members of small objects, called on them.
function rectArea(self) return self.w * self.h end
function squareArea(self) return self.w * self.w end
function triangleArea(self) return (self.w * self.h) >> 1 end
function bump(self, d) self.w = (self.w + d) % 100 end

function makeShape(w, h, area)
  local o = {w = w, h = h}
  o.area = area
  o.bump = bump
  return o
end

function run(n)
  local rect = makeShape(3, 4, rectArea)
  local square = makeShape(5, 5, squareArea)
  local triangle = makeShape(6, 2, triangleArea)
  local total = 0
  for i = 0, n - 1 do
    rect:bump(1)
    square:bump(2)
    total = total + rect:area() + square:area() + triangle:area()
  end
  return total
end

print(run(2000000))
