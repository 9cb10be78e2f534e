// DiskInfo: the identification of the machine's first four drives, read
// from their identify blocks once per engine. An instance holds its drive's
// index; a drive that was never found reads as empty texts and zeros.
#include <array>
#include <memory>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using platform::DriveIdentity;
using script::NativeCall;
using script::Value;

// Bounds both the table and the index a constructor accepts: 0 to 3.
constexpr int kDrives = 4;

struct DriveTable {
  explicit DriveTable(HostContext* host) : host(host) {}
  HostContext* host;
  // A slot stays nullopt when identifyDrive gave no block for that index.
  std::array<std::optional<DriveIdentity>, kDrives> drives{};
  std::optional<bool> detected;  // whether detection found any drive, once it ran

  // Probes all four drives on the first call only; later calls return the stored answer. For
  // example, if only drives 0 and 2 answer, slots 0 and 2 are filled and detected becomes true.
  bool detect() {
    if (!detected) {
      detected = false;
      for (int i = 0; i < kDrives; ++i) {
        const auto block = host->platform().identifyDrive(i);
        if (!block) continue;
        drives[static_cast<size_t>(i)] = platform::parseIdentifyBlock(*block);
        detected = true;
      }
    }
    return *detected;
  }
};

const DriveIdentity& driveOf(NativeCall& call) {
  // Value-initialized, so an absent drive reads as empty strings and zero numbers.
  static const DriveIdentity kNone{};
  const auto& drive = call.classData<DriveTable>().drives[static_cast<size_t>(call.instance<int>())];
  return drive ? *drive : kNone;
}

// Serves both `new DiskInfo(...)` and a plain call. With no argument the index is 0; a non-integer
// or out-of-range argument gives null, so DiskInfo(4) is null.
void construct(NativeCall& call) {
  call.result = Value::null();
  int64_t index = 0;
  if (call.args.count() >= 1) {
    const auto argument = call.args.integer(1);
    if (!argument || *argument < 0 || *argument >= kDrives) return;
    index = *argument;
  }
  DriveTable& table = call.classData<DriveTable>();
  // An empty slot may only mean detection has not run yet, so this triggers it. If some other
  // drive was found, an instance is made anyway and reads as empty: DiskInfo(1) with only drive 0
  // present still gives an instance. Null comes only when no drive answered at all.
  if (!table.drives[static_cast<size_t>(index)] && !table.detect()) return;
  script::makeInstance(call.engine, call.cls, script::owned(std::make_unique<int>(static_cast<int>(index))),
                       call.result);
}

// Each property entry instantiates this with the DriveIdentity string member it reads.
template <std::string DriveIdentity::*field>
void getText(NativeCall& call) {
  call.result = script::stringFromAnsi(call.engine, driveOf(call).*field);
}

template <int64_t DriveIdentity::*field>
void getNumber(NativeCall& call) {
  call.result = Value::fromInteger(driveOf(call).*field);
}

constexpr script::MethodEntry kMethods[] = {
    {"toString", objectText},
};

constexpr script::PropertyEntry kProperties[] = {
    {"modelNumber", getText<&DriveIdentity::model>},       {"serialNumber", getText<&DriveIdentity::serial>},
    {"revisionNumber", getText<&DriveIdentity::revision>}, {"driveType", getText<&DriveIdentity::driveType>},
    {"bufferSize", getNumber<&DriveIdentity::bufferSize>}, {"cylinders", getNumber<&DriveIdentity::cylinders>},
    {"heads", getNumber<&DriveIdentity::heads>},           {"sectors", getNumber<&DriveIdentity::sectors>},
};

constexpr script::NativeClass kDiskInfo{
    .name = "DiskInfo",
    .methods = kMethods,
    .properties = kProperties,
    .call = construct,
    .construct = construct,
};

}  // namespace

void registerDiskInfo(script::Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kDiskInfo, script::owned(std::make_unique<DriveTable>(&host)));
}

}  // namespace plumet::hostobjects
