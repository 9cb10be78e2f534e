-- Switch dispatch: eight small-integer cases picked by a counter (Lua has no
-- switch; an if/elseif chain is its equivalent).
function run(n)
  local acc = 1
  for i = 0, n - 1 do
    local op = i % 8
    if op == 0 then acc = acc + i
    elseif op == 1 then acc = acc ~ i
    elseif op == 2 then acc = acc * 3
    elseif op == 3 then acc = acc - 7
    elseif op == 4 then acc = acc | 1
    elseif op == 5 then acc = acc >> 1
    elseif op == 6 then acc = acc + 12345
    else acc = acc & 1048575
    end
    acc = acc & 1073741823
  end
  return acc
end

print(run(15000000))
