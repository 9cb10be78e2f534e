// Float loop: midpoint-rule integration of 4 / (1 + x^2) over [0, 1].
function integrate(n) {
  var h = 1.0 / n;
  var sum = 0.0;
  for (var i = 0; i < n; i++) {
    var x = (i + 0.5) * h;
    sum = sum + 4.0 / (1.0 + x * x);
  }
  return sum * h;
}

print(Math.floor(integrate(20000000) * 1000000000.0));
