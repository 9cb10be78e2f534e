-- String concatenation: grow a string one number at a time.
function build(n)
  local s = ""
  for i = 0, n - 1 do
    s = s .. i
  end
  return s
end

function run(rounds, n)
  local total = 0
  for r = 1, rounds do
    total = total + #build(n)
  end
  return total
end

print(run(10, 15000))
