// Switch dispatch: eight small-integer cases picked by a counter.
function run(n) {
  var acc = 1;
  for (var i = 0; i < n; i++) {
    switch (i % 8) {
      case 0: acc = acc + i; break;
      case 1: acc = acc ^ i; break;
      case 2: acc = acc * 3; break;
      case 3: acc = acc - 7; break;
      case 4: acc = acc | 1; break;
      case 5: acc = acc >> 1; break;
      case 6: acc = acc + 12345; break;
      default: acc = acc & 1048575; break;
    }
    acc = acc & 1073741823;
  }
  return acc;
}

print(run(15000000));
