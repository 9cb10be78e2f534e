-- Integer loop: shifts, xor, and, add and remainder over a counter.
function run(n)
  local s = 0
  for i = 0, n - 1 do
    s = (s + (i ~ (i >> 3)) * 3 + (i & 255)) % 1000000007
  end
  return s
end

print(run(20000000))
