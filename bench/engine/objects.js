// Property access: build a chain of 100,000 small objects, then walk it
// several times summing their fields.
function build(n) {
  var head = null;
  for (var i = 0; i < n; i++) {
    head = {x: i, y: i * 2, next: head};
  }
  return head;
}

function sum(head) {
  var s = 0;
  var o = head;
  while (o != null) {
    s = s + o.x + o.y;
    o = o.next;
  }
  return s;
}

function run(rounds, n, walks) {
  var total = 0;
  for (var r = 0; r < rounds; r++) {
    var head = build(n);
    for (var w = 0; w < walks; w++) {
      total = total + sum(head);
    }
  }
  return total;
}

print(run(6, 100000, 5));
