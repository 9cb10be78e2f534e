-- Memory: build 1,000,000 small objects in an array, checksum them, drop
-- them, then collect. The line "collected" tells the runner to read the
-- resident size; the long line after it keeps the process alive (blocked on
-- the pipe) while it does.
function build(n)
  local a = {}
  for i = 0, n - 1 do
    a[i + 1] = {x = i, y = i * 2}
  end
  return a
end

function checksum(a, n)
  local s = 0
  for i = 1, n do
    s = s + a[i].x + a[i].y
  end
  return s
end

local pad = string.rep("x", 262144)
local a = build(1000000)
print(checksum(a, 1000000))
a = nil
collectgarbage("collect")
print("collected")
io.stdout:flush()
print(pad)
