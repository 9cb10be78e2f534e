-- Arrays: push pseudo-random integers, sort them with a script comparator,
-- then read them back by index.
function less(a, b)
  return a < b
end

function run(rounds, n)
  local total = 0
  local seed = 42
  for r = 1, rounds do
    local a = {}
    for i = 1, n do
      seed = (seed * 16807) % 2147483647
      a[#a + 1] = seed % 100000
    end
    table.sort(a, less)
    local s = 0
    for i = 1, n do
      s = (s + a[i] * i) % 1000000007
    end
    total = total + s
  end
  return total
end

print(run(20, 20000))
