// String concatenation: grow a string one number at a time.
function build(n) {
  var s = "";
  for (var i = 0; i < n; i++) {
    s = s + i;
  }
  return s;
}

function run(rounds, n) {
  var total = 0;
  for (var r = 0; r < rounds; r++) {
    total = total + build(n).length;
  }
  return total;
}

print(run(10, 15000));
