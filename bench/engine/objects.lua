-- Property access: build a chain of 100,000 small objects, then walk it
-- several times summing their fields.
function build(n)
  local head = nil
  for i = 0, n - 1 do
    head = {x = i, y = i * 2, next = head}
  end
  return head
end

function sum(head)
  local s = 0
  local o = head
  while o ~= nil do
    s = s + o.x + o.y
    o = o.next
  end
  return s
end

function run(rounds, n, walks)
  local total = 0
  for r = 1, rounds do
    local head = build(n)
    for w = 1, walks do
      total = total + sum(head)
    end
  end
  return total
end

print(run(6, 100000, 5))
