// Method calls: functions stored as members of small objects, called on them.
function rectArea() { return this.w * this.h; }
function squareArea() { return this.w * this.w; }
function triangleArea() { return (this.w * this.h) >> 1; }
function bump(d) { this.w = (this.w + d) % 100; }

function makeShape(w, h, area) {
  var o = {w: w, h: h};
  o.area = area;
  o.bump = bump;
  return o;
}

function run(n) {
  var rect = makeShape(3, 4, rectArea);
  var square = makeShape(5, 5, squareArea);
  var triangle = makeShape(6, 2, triangleArea);
  var total = 0;
  for (var i = 0; i < n; i++) {
    rect.bump(1);
    square.bump(2);
    total = total + rect.area() + square.area() + triangle.area();
  }
  return total;
}

print(run(2000000));
