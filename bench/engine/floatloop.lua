-- Float loop: midpoint-rule integration of 4 / (1 + x^2) over [0, 1].
function integrate(n)
  local h = 1.0 / n
  local sum = 0.0
  for i = 0, n - 1 do
    local x = (i + 0.5) * h
    sum = sum + 4.0 / (1.0 + x * x)
  end
  return sum * h
end

print(math.floor(integrate(20000000) * 1000000000.0))
