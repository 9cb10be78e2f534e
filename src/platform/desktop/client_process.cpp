#include "platform/desktop/client_process.h"

#include <vector>

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace plumet::platform::desktop {

namespace {

// The X-Resource extension's request for the ids of the client that owns a
// resource: the process id where the client runs on this machine.
constexpr CARD8 kQueryClientIds = 4;
constexpr CARD32 kLocalClientPidMask = 2;

struct ClientIdsRequest {
  CARD8 majorOpcode;
  CARD8 minorOpcode;
  CARD16 length;
  CARD32 specCount;
  CARD32 client;
  CARD32 mask;
};

// The server's answer is read whole (bounded) before anything in it is
// trusted: a count of id records, each the client and mask asked about, a byte
// length and values.
std::optional<uint32_t> processOfReply(const std::vector<CARD32>& words, CARD32 idCount) {
  size_t at = 0;
  for (CARD32 i = 0; i < idCount && at + 3 <= words.size(); ++i) {
    const CARD32 mask = words[at + 1];
    const size_t valueWords = words[at + 2] / 4;
    at += 3;
    if (valueWords > words.size() - at) return std::nullopt;
    if (mask == kLocalClientPidMask && valueWords == 1) return words[at];
    at += valueWords;
  }
  return std::nullopt;
}

}  // namespace

// `dpy`: the name Xlib's request macros expect.
std::optional<uint32_t> clientProcessId(::Display* dpy, unsigned long window) {
  int major = 0, firstEvent = 0, firstError = 0;
  if (!XQueryExtension(dpy, "X-Resource", &major, &firstEvent, &firstError)) return std::nullopt;
  constexpr size_t kMaxReplyWords = 256;
  xGenericReply reply{};
  std::vector<CARD32> words;
  LockDisplay(dpy);
  auto* request = static_cast<ClientIdsRequest*>(_XGetRequest(dpy, kQueryClientIds, sizeof(ClientIdsRequest)));
  request->majorOpcode = static_cast<CARD8>(major);
  request->minorOpcode = kQueryClientIds;
  request->specCount = 1;
  request->client = static_cast<CARD32>(window);
  request->mask = kLocalClientPidMask;
  const bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse) != 0;
  if (answered && reply.length <= kMaxReplyWords) {
    words.resize(reply.length);
    _XRead(dpy, reinterpret_cast<char*>(words.data()), static_cast<long>(reply.length) * 4);
  } else if (answered) {
    _XEatDataWords(dpy, reply.length);
  }
  UnlockDisplay(dpy);
  SyncHandle();
  if (!answered || words.size() != reply.length) return std::nullopt;
  return processOfReply(words, reply.data00);
}

}  // namespace plumet::platform::desktop
