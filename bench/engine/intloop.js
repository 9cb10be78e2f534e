// Integer loop: shifts, xor, and, add and remainder over a counter.
function run(n) {
  var s = 0;
  for (var i = 0; i < n; i++) {
    s = (s + (i ^ (i >> 3)) * 3 + (i & 255)) % 1000000007;
  }
  return s;
}

print(run(20000000));
