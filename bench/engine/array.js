// Arrays: push pseudo-random integers, sort them with a script comparator,
// then read them back by index.
function compare(a, b) {
  return a - b;
}

function run(rounds, n) {
  var total = 0;
  var seed = 42;
  for (var r = 0; r < rounds; r++) {
    var a = new Array();
    for (var i = 0; i < n; i++) {
      seed = (seed * 16807) % 2147483647;
      a.push(seed % 100000);
    }
    a.sort(compare);
    var s = 0;
    for (var i = 0; i < n; i++) {
      s = (s + a[i] * (i + 1)) % 1000000007;
    }
    total = total + s;
  }
  return total;
}

print(run(20, 20000));
