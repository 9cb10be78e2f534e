-- Text work over a generated text of about 1 MB: split into lines and
-- words, a global replace, counting a word with plain find in every line and
-- a global match of the numbers.
local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local seed = 42

function next_random()
  seed = (seed * 16807) % 2147483647
  return seed
end

function make_text(size)
  local lines = {}
  local length = 0
  while length < size do
    local line = ""
    for i = 0, 7 do
      local r = next_random()
      local item = r % 5 == 0 and tostring(r % 1000) or words[r % 8 + 1]
      line = i == 0 and item or line .. " " .. item
    end
    lines[#lines + 1] = line
    length = length + #line + 1
  end
  return table.concat(lines, "\n")
end

-- string.find with plain matching stands in for split.
function split(s, separator)
  local parts, from = {}, 1
  while true do
    local at = string.find(s, separator, from, true)
    if not at then
      parts[#parts + 1] = string.sub(s, from)
      return parts
    end
    parts[#parts + 1] = string.sub(s, from, at - 1)
    from = at + #separator
  end
end

function count_words(lines)
  local total = 0
  for i = 1, #lines do
    total = total + #split(lines[i], " ")
  end
  return total
end

function count_word(lines, word)
  local count = 0
  for i = 1, #lines do
    local at = string.find(lines[i], word, 1, true)
    while at do
      count = count + 1
      at = string.find(lines[i], word, at + 1, true)
    end
  end
  return count
end

function count_digits(text)
  local count, digits = 0, 0
  for number in string.gmatch(text, "%d+") do
    count = count + 1
    digits = digits + #number
  end
  return count .. " " .. digits
end

function run(rounds)
  local text = make_text(1000000)
  local result = ""
  for r = 1, rounds do
    local lines = split(text, "\n")
    local replaced = string.gsub(text, "gamma", "GAMMA!")
    result = #text .. " " .. #lines .. " " .. count_words(lines) .. " " .. #replaced .. " " ..
             count_word(lines, "delta") .. " " .. count_digits(text)
  end
  return result
end

print(run(3))
