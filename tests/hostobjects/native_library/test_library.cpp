// A library for the native-call tests: one function per type a declaration
// can name, and records passed by value and by address.
#include <cstdint>
#include <cstring>

extern "C" {

int8_t negateChar(int8_t value) {
  return static_cast<int8_t>(-value);
}
uint8_t invertUnsignedChar(uint8_t value) {
  return static_cast<uint8_t>(~value);
}
int16_t negateShort(int16_t value) {
  return static_cast<int16_t>(-value);
}
uint16_t invertUnsignedShort(uint16_t value) {
  return static_cast<uint16_t>(~value);
}
int32_t negateLong(int32_t value) {
  return -value;
}
uint32_t invertUnsignedLong(uint32_t value) {
  return ~value;
}
int64_t negateInt64(int64_t value) {
  return -value;
}
uint64_t invertUnsignedInt64(uint64_t value) {
  return ~value;
}
float halveFloat(float value) {
  return value / 2;
}
double halveDouble(double value) {
  return value / 2;
}
int32_t notBoolean(int32_t value) {
  return !value;
}
int32_t textLength(const char* text) {
  return text ? static_cast<int32_t>(std::strlen(text)) : -1;
}
const char* greeting(int32_t which) {
  return which ? "gr\xC3\xBC\xC3\x9F dich" : nullptr;
}
intptr_t pointerIdentity(intptr_t pointer) {
  return pointer;
}
void doNothing() {}
// Eight arguments of mixed kinds: more than the registers hold.
double mixedSum(int8_t a, int16_t b, int32_t c, int64_t d, float e, double f, int32_t g, int64_t h) {
  return a + b + c + static_cast<double>(d) + e + f + g + static_cast<double>(h);
}

struct Point {
  int32_t x;
  int32_t y;
};

struct Shape {
  char name[8];
  uint8_t kind;
  Point corner;
  double scale;
  int16_t sides[3];
  const char* label;
};

int64_t pointArea(Point point) {
  return static_cast<int64_t>(point.x) * point.y;
}
Point swapPoint(Point point) {
  return {point.y, point.x};
}

// Reads and rewrites a record the caller lends.
int32_t growShape(Shape* shape) {
  if (!shape) return -1;
  shape->corner.x *= 2;
  shape->corner.y *= 2;
  shape->scale *= 2;
  for (int16_t& side : shape->sides) side = static_cast<int16_t>(side + 1);
  std::memcpy(shape->name, "grown", 6);
  shape->kind = static_cast<uint8_t>(shape->kind + 1);
  shape->label = "changed";
  return shape->sides[0] + shape->sides[1] + shape->sides[2];
}

const Shape* sharedShape() {
  static const Shape shape{"shared", 7, {3, 4}, 1.5, {1, 2, 3}, "kept"};
  return &shape;
}

// Fills an array the caller lends.
void countUp(int32_t* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) values[i] = i * 10;
}
}
