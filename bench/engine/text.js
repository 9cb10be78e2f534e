// Text work over a generated text of about 1 MB: split into lines and
// words, a global replace, counting a word with indexOf in every line and a
// global match of the numbers.
var words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"];
var seed = 42;

function next() {
  seed = (seed * 16807) % 2147483647;
  return seed;
}

function makeText(size) {
  var lines = [];
  var length = 0;
  while (length < size) {
    var line = "";
    for (var i = 0; i < 8; i++) {
      var r = next();
      var item = r % 5 == 0 ? "" + (r % 1000) : words[r % 8];
      line = i == 0 ? item : line + " " + item;
    }
    lines.push(line);
    length = length + line.length + 1;
  }
  return lines.join("\n");
}

function countWords(lines) {
  var total = 0;
  for (var i = 0; i < lines.length; i++) {
    total = total + lines[i].split(" ").length;
  }
  return total;
}

// Line by line: MuJS finds a position in a long text by walking it from the
// start, which would make one indexOf loop over the whole text quadratic.
function countWord(lines, word) {
  var count = 0;
  for (var i = 0; i < lines.length; i++) {
    var at = lines[i].indexOf(word, 0);
    while (at >= 0) {
      count = count + 1;
      at = lines[i].indexOf(word, at + 1);
    }
  }
  return count;
}

function countDigits(text) {
  var numbers = text.match(/[0-9]+/g);
  var digits = 0;
  for (var i = 0; i < numbers.length; i++) {
    digits = digits + numbers[i].length;
  }
  return numbers.length + " " + digits;
}

function run(rounds) {
  var text = makeText(1000000);
  var result = "";
  for (var r = 0; r < rounds; r++) {
    var lines = text.split("\n");
    result = text.length + " " + lines.length + " " + countWords(lines) + " " +
             text.replace(/gamma/g, "GAMMA!").length + " " + countWord(lines, "delta") + " " + countDigits(text);
  }
  return result;
}

print(run(3));
