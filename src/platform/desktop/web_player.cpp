#include "platform/desktop/web_player.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "platform/desktop/display.h"

namespace plumet::platform::desktop {

extern const char kPlayerPageScript[];

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr char kScheme[] = "plumet-player";
constexpr char kPageUri[] = "plumet-player://player/index.html";
constexpr char kPlayerKey[] = "plumet-web-player";
constexpr char kMessageHandler[] = "plumetPlayer";
// The bridge's requests carry XML values; a movie has no business sending more.
constexpr size_t kMaxRequestBody = size_t{64} << 20;

// The page allows nothing but our own scheme: the movie's requests reach only
// what serve() hands out, and no script runs that is not one of our files.
constexpr char kPage[] = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src plumet-player:;
  script-src plumet-player: 'wasm-unsafe-eval'; style-src plumet-player: 'unsafe-inline';
  img-src plumet-player: data: blob:; media-src plumet-player: data: blob:; worker-src plumet-player: blob:">
<style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: transparent; }
#player { display: block; width: 100%; height: 100%; }
</style>
<script src="player_page.js"></script>
<script src="player/ruffle.js"></script>
</head>
<body></body>
</html>
)";

constexpr std::array<const char*, 4> kScaleNames = {"showAll", "noBorder", "exactFit", "noScale"};

struct QualityName {
  std::string_view control;
  const char* player;
};
// The control's automatic qualities have no counterpart; Ruffle keeps one.
constexpr QualityName kQualities[] = {{"Low", "low"},   {"Medium", "medium"}, {"High", "high"},
                                      {"Best", "best"}, {"AutoLow", "low"},   {"AutoHigh", "high"}};

const char* playerQuality(std::string_view quality) {
  for (const auto& name : kQualities) {
    if (name.control == quality) return name.player;
  }
  return "high";
}

const char* playerScale(int mode) {
  return mode >= 0 && mode < static_cast<int>(kScaleNames.size()) ? kScaleNames[static_cast<size_t>(mode)] : "showAll";
}

Json colourText(int32_t colour) {
  if (colour < 0) return nullptr;
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
  return text;
}

int32_t colourValue(const Json& text) {
  if (!text.is_string()) return -1;
  const std::string value = text.get<std::string>();
  if (value.size() != 7 || value[0] != '#') return -1;
  char* end = nullptr;
  const long colour = std::strtol(value.c_str() + 1, &end, 16);
  return *end ? -1 : static_cast<int32_t>(colour);
}

std::string_view extensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos ? "" : name.substr(dot);
}

const char* contentType(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kTypes[] = {
      {".html", "text/html"},        {".js", "application/javascript"},         {".json", "application/json"},
      {".wasm", "application/wasm"}, {".swf", "application/x-shockwave-flash"},
  };
  for (const auto& [extension, type] : kTypes) {
    if (extensionOf(name) == extension) return type;
  }
  return "application/octet-stream";
}

// Invalid UTF-8 (the engine lets Latin-1 bytes through) would make the JSON
// writer throw; the page gets replacement characters instead.
std::string jsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

template <typename T>
Owned<T> retain(T* object) {
  return Owned<T>(static_cast<T*>(g_object_ref(object)));
}

GBytes* bytesOf(FileData data) {
  auto* holder = new FileData(std::move(data));
  return g_bytes_new_with_free_func((*holder)->data(), (*holder)->size(),
                                    [](gpointer held) { delete static_cast<FileData*>(held); }, holder);
}

GBytes* bytesOf(std::string text) {
  return bytesOf(std::make_shared<const std::string>(std::move(text)));
}

void respond(WebKitURISchemeRequest* request, GBytes* body, const char* type, guint status = 200) {
  const Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  const Owned<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  g_bytes_unref(body);
  webkit_uri_scheme_response_set_status(response.get(), status, soup_status_get_phrase(status));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respondNotFound(WebKitURISchemeRequest* request) {
  respond(request, bytesOf(std::string("Not found")), "text/plain", 404);
}

void respondJson(WebKitURISchemeRequest* request, const Json& value) {
  respond(request, bytesOf(jsonText(value)), "application/json");
}

std::string requestBody(WebKitURISchemeRequest* request) {
  const Owned<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  if (!stream) return body;
  char block[16 * 1024];
  gssize size;
  while (body.size() < kMaxRequestBody &&
         (size = g_input_stream_read(stream.get(), block, sizeof block, nullptr, nullptr)) > 0) {
    body.append(block, static_cast<size_t>(size));
  }
  return body;
}

// The name after `prefix` in a request path, percent-decoding undone; nullopt
// when the path lies elsewhere or the name decodes to something unusable.
std::optional<std::string> nameUnder(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string escaped(path.substr(prefix.size()));
  gchar* name = g_uri_unescape_string(escaped.c_str(), nullptr);
  if (!name) return std::nullopt;
  std::string result = name;
  g_free(name);
  return result;
}

std::string movieUri(const fs::path& movie) {
  gchar* escaped = g_uri_escape_string(movie.filename().c_str(), nullptr, FALSE);
  std::string uri = std::string("movie/") + escaped;
  g_free(escaped);
  return uri;
}

// Runs the GTK loop until done() holds or the time is up; false on time-out.
// A ticking source keeps the loop from sleeping past the deadline.
template <typename Done>
bool runLoopUntil(Done done, std::chrono::milliseconds timeout) {
  const EventHold hold;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const guint tick = g_timeout_add(
      10, [](gpointer) { return gboolean{G_SOURCE_CONTINUE}; }, nullptr);
  bool reached;
  while (!(reached = done()) && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return reached;
}

// What an asynchronous WebKit call delivers; shared with its callback, which
// may come after the waiter has given up.
template <typename T>
struct Pending {
  bool done = false;
  T value{};
};

template <typename T>
gpointer holderOf(const std::shared_ptr<Pending<T>>& pending) {
  return new std::shared_ptr<Pending<T>>(pending);
}

template <typename T>
std::shared_ptr<Pending<T>> takeHolder(gpointer holder) {
  std::unique_ptr<std::shared_ptr<Pending<T>>> owned(static_cast<std::shared_ptr<Pending<T>>*>(holder));
  return *owned;
}

void scriptAnswered(GObject* view, GAsyncResult* result, gpointer holder) {
  const auto pending = takeHolder<std::optional<std::string>>(holder);
  const Owned<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  pending->done = true;
  if (value && jsc_value_is_string(value.get())) {
    gchar* text = jsc_value_to_string(value.get());
    pending->value = text;
    g_free(text);
  }
}

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

void snapshotTaken(GObject* view, GAsyncResult* result, gpointer holder) {
  const auto pending = takeHolder<Surface>(holder);
  pending->done = true;
  pending->value.reset(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
}

uint32_t unpremultiplied(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0 || alpha == 255) return pixel;
  const auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha << shift; };
  return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

Bitmap bitmapOf(cairo_surface_t* surface) {
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    return {};
  }
  cairo_surface_flush(surface);
  Bitmap bitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < bitmap.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < bitmap.width; ++x) bitmap.at(x, y) = unpremultiplied(row[x]);
  }
  return bitmap;
}

void registerScheme(WebKitWebContext* context, WebKitURISchemeRequestCallback handler) {
  if (g_object_get_data(G_OBJECT(context), kScheme)) return;
  g_object_set_data(G_OBJECT(context), kScheme, GINT_TO_POINTER(1));
  webkit_web_context_register_uri_scheme(context, kScheme, handler, nullptr, nullptr);
  // Ruffle fails to start under a C locale without a language it knows.
  const gchar* languages[] = {"en-US", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

// JavaScriptCore hands warm WebAssembly to its optimising tier early; for the
// player's 14 MB core that compiling competed with the start for seconds on
// two cores (bench/startup/run.py). Only code that stays hot for long is
// optimised now. Web processes inherit these settings; a user's own win.
void deferOptimisingCompiler() {
  for (const char* threshold : {"JSC_thresholdForOMGOptimizeAfterWarmUp", "JSC_thresholdForOMGOptimizeSoon"}) {
    g_setenv(threshold, "500000", FALSE);
  }
}

// One web context per storage, for the life of the process: each has a
// network process of its own, and views of one application share it.
WebKitWebContext* contextFor(const PlayerStorage& storage) {
  deferOptimisingCompiler();
  if (storage.data.empty() || storage.cache.empty()) return webkit_web_context_get_default();
  static std::map<std::pair<fs::path, fs::path>, WebKitWebContext*> contexts;
  WebKitWebContext*& context = contexts[{storage.data, storage.cache}];
  if (!context) {
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", storage.data.c_str(), "base-cache-directory", storage.cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  }
  return context;
}

// Without a GPU render node, Mesa draws WebGL in software (llvmpipe, as
// under Xvfb): a movie at rest then costs a third of a core. Ruffle's canvas
// renderer, painted without WebKit's accelerated compositing, costs less than
// half of that and starts sooner (bench/startup/run.py). With a GPU the
// player keeps WebGL, which draws everything a movie asks for (filters,
// blend modes).
bool rendersInSoftware() {
  std::error_code error;
  for (fs::directory_iterator entry("/dev/dri", error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

bool softwareRendering() {
  static const bool software = rendersInSoftware();
  return software;
}

// The view never leaves our pages and opens no windows.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_str_has_prefix(uri, "plumet-player:")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A page left for the next movie's, or a navigation the view refused: no
// failure of the movie being loaded.
bool isReplacedLoad(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

// The projector shows its own context menu; the web view's has no place here.
gboolean refuseContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

}  // namespace

// A movie's call into the host, open until it is answered. While the host
// calls into the movie through it, `request` is empty and `reply` waits.
struct WebPlayer::OpenCall {
  Owned<WebKitURISchemeRequest> request;
  std::optional<std::string> answer;
  Reply* reply = nullptr;
};

struct WebPlayer::Reply {
  bool arrived = false;
  std::optional<std::string> result;
};

WebPlayer::WebPlayer(std::shared_ptr<const PlayerFiles> files, const PlayerStorage& storage)
    : files_(std::move(files)),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(contextFor(storage))))) {
  registerScheme(webkit_web_view_get_context(view_), handleSchemeRequest);
  if (softwareRendering()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_object_set_data(G_OBJECT(view_), kPlayerKey, this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
  g_signal_connect(view_, "context-menu", G_CALLBACK(refuseContextMenu), nullptr);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer player) {
                     static_cast<WebPlayer*>(player)->fail("the player's web process ended");
                   }),
                   this);
  g_signal_connect(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer player) {
                     if (!isReplacedLoad(error))
                       static_cast<WebPlayer*>(player)->fail(std::string(uri) + ": " + error->message);
                     return gboolean{FALSE};
                   }),
                   this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  g_signal_connect(content, "script-message-received::plumetPlayer",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer player) {
                     gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                     static_cast<WebPlayer*>(player)->receiveMessage(text);
                     g_free(text);
                   }),
                   this);
  loadPage();
}

WebPlayer::~WebPlayer() {
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kPlayerKey, nullptr);
  for (OpenCall& call : openCalls_) {
    if (call.request) respondNotFound(call.request.get());
  }
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
}

GtkWidget* WebPlayer::widget() const {
  return GTK_WIDGET(view_);
}

bool WebPlayer::load(const fs::path& movie, const MovieSettings& settings) {
  std::error_code error;
  fs::path file = fs::canonical(movie, error);
  if (error || !fs::is_regular_file(file, error)) return false;
  movie_ = std::move(file);
  settings_ = settings;
  state_ = State::kLoading;
  failure_.clear();
  metadata_.reset();
  const GdkRGBA clear{0, 0, 0, 0}, white{1, 1, 1, 1};
  webkit_web_view_set_background_color(view_, settings.transparent ? &clear : &white);
  switch (page_) {
    case Page::kPrepared:
      openInPreparedPage();
      break;
    case Page::kLoading:
      // The page asks for its session when it starts; if it did already, it
      // is told once it is prepared.
      openWhenPrepared_ = true;
      break;
    case Page::kSpent:
      loadPage();
      break;
  }
  return true;
}

void WebPlayer::loadPage() {
  page_ = Page::kLoading;
  openWhenPrepared_ = false;
  webkit_web_view_load_uri(view_, kPageUri);
}

void WebPlayer::openInPreparedPage() {
  page_ = Page::kSpent;
  openWhenPrepared_ = false;
  runInPage("plumetPage.openSession()");
}

WebPlayer::State WebPlayer::waitUntilReady(std::chrono::milliseconds timeout) {
  runLoopUntil([this] { return state_ != State::kLoading; }, timeout);
  return state_;
}

void WebPlayer::setPlaying(bool playing) {
  playing_ = playing;
  if (state_ == State::kReady) runInPage(playing ? "plumetPage.play(true)" : "plumetPage.play(false)");
}

std::optional<std::string> WebPlayer::callFunction(std::string_view request, std::chrono::milliseconds timeout) {
  if (state_ != State::kReady) return std::nullopt;
  if (openCalls_.empty()) return callThroughScript(request, timeout);
  // The page waits inside the movie's call and runs no script meanwhile;
  // only that call can carry ours. Without it the page is busy elsewhere.
  if (openCalls_.back().request) return callThroughOpenCall(request, timeout);
  return std::nullopt;
}

void WebPlayer::setReturnValue(std::string_view xml) {
  // Outside a movie's call there is nobody to answer.
  if (!openCalls_.empty()) openCalls_.back().answer = std::string(xml);
}

Bitmap WebPlayer::snapshot(std::chrono::milliseconds timeout) {
  auto pending = std::make_shared<Pending<Surface>>();
  const Owned<GCancellable> cancellable(g_cancellable_new());
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                               cancellable.get(), snapshotTaken, holderOf(pending));
  if (!runLoopUntil([&] { return pending->done; }, timeout)) {
    g_cancellable_cancel(cancellable.get());
    return {};
  }
  return pending->value ? bitmapOf(pending->value.get()) : Bitmap();
}

void WebPlayer::handleSchemeRequest(WebKitURISchemeRequest* request, void*) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* player = view ? static_cast<WebPlayer*>(g_object_get_data(G_OBJECT(view), kPlayerKey)) : nullptr;
  if (player) {
    player->serve(request);
  } else {
    respondNotFound(request);
  }
}

void WebPlayer::serve(WebKitURISchemeRequest* request) {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) == "POST") {
    if (path == "/bridge/call") return serveFlashCall(request, requestBody(request));
    if (path == "/bridge/reply") return serveReply(request, requestBody(request));
  }
  serveFile(request, path);
}

void WebPlayer::serveFile(WebKitURISchemeRequest* request, std::string_view path) {
  if (path == "/" || path == "/index.html")
    return respond(request, g_bytes_new_static(kPage, sizeof kPage - 1), "text/html");
  if (path == "/player_page.js") {
    return respond(request, g_bytes_new_static(kPlayerPageScript, std::char_traits<char>::length(kPlayerPageScript)),
                   "application/javascript");
  }
  if (path == "/session.json") {
    if (!movie_.empty()) page_ = Page::kSpent;
    return respondJson(request, {{"movie", movie_.empty() ? Json() : Json(movieUri(movie_))},
                                 {"autoplay", playing_},
                                 {"quality", playerQuality(settings_.quality)},
                                 {"scale", playerScale(settings_.scaleMode)},
                                 {"backgroundColor", colourText(settings_.backgroundColour)},
                                 {"transparent", settings_.transparent},
                                 {"renderer", softwareRendering() ? Json("canvas") : Json()}});
  }
  if (const auto name = nameUnder(path, "/player/")) {
    if (FileData data = files_->read(*name)) return respond(request, bytesOf(std::move(data)), contentType(*name));
    if (*name == "ruffle.js") fail("the player files hold no ruffle.js");
  } else if (const auto name = nameUnder(path, "/movie/")) {
    // The movie and what it loads beside itself; nothing outside its folder.
    if (FileData data = readConfinedFile(movie_.parent_path(), *name)) {
      return respond(request, bytesOf(std::move(data)), contentType(*name));
    }
    if (*name == movie_.filename()) fail("cannot read the movie " + movie_.string());
  }
  respondNotFound(request);
}

void WebPlayer::serveFlashCall(WebKitURISchemeRequest* request, const std::string& body) {
  const Json call = Json::parse(body, nullptr, false);
  const std::string xml = call.is_object() && call.contains("request") && call["request"].is_string()
                              ? call["request"].get<std::string>()
                              : std::string();
  openCalls_.emplace_back().request = retain(request);
  try {
    if (onFlashCall && !xml.empty()) onFlashCall(xml);
  } catch (const std::exception& error) {
    // The movie still gets its answer; the host's failure must not unwind
    // through WebKit.
    g_warning("a movie's call into the host failed: %s", error.what());
  }
  OpenCall open = std::move(openCalls_.back());
  openCalls_.pop_back();
  if (open.request) respondJson(open.request.get(), {{"result", open.answer.value_or("<undefined/>")}});
}

void WebPlayer::serveReply(WebKitURISchemeRequest* request, const std::string& body) {
  // Late (the host stopped waiting and its call has ended): the page only
  // needs to be let go.
  if (openCalls_.empty() || openCalls_.back().request) {
    return respondJson(request, {{"result", "<undefined/>"}});
  }
  OpenCall& open = openCalls_.back();
  open.request = retain(request);
  if (!open.reply) return;
  const Json reply = Json::parse(body, nullptr, false);
  if (reply.is_object() && reply.contains("result") && reply["result"].is_string()) {
    open.reply->result = reply["result"].get<std::string>();
  }
  open.reply->arrived = true;
}

std::optional<std::string> WebPlayer::callThroughOpenCall(std::string_view request, std::chrono::milliseconds timeout) {
  // Nested calls come and go above this one while we wait; the index stays.
  const size_t index = openCalls_.size() - 1;
  Reply reply;
  const Owned<WebKitURISchemeRequest> open = std::move(openCalls_[index].request);
  respondJson(open.get(), {{"call", request}});
  openCalls_[index].reply = &reply;
  runLoopUntil([&] { return reply.arrived || state_ == State::kFailed; }, timeout);
  openCalls_[index].reply = nullptr;
  return reply.result;
}

std::optional<std::string> WebPlayer::callThroughScript(std::string_view request, std::chrono::milliseconds timeout) {
  auto pending = std::make_shared<Pending<std::optional<std::string>>>();
  const Owned<GCancellable> cancellable(g_cancellable_new());
  gchar* text = g_utf8_make_valid(request.data(), static_cast<gssize>(request.size()));
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "request", g_variant_new_take_string(text));
  webkit_web_view_call_async_javascript_function(view_, "return plumetPage.callMovie(request);", -1,
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, cancellable.get(),
                                                 scriptAnswered, holderOf(pending));
  if (!runLoopUntil([&] { return pending->done || state_ == State::kFailed; }, timeout)) {
    g_cancellable_cancel(cancellable.get());
    return std::nullopt;
  }
  return pending->value;
}

void WebPlayer::runInPage(const char* body) {
  webkit_web_view_call_async_javascript_function(view_, body, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebPlayer::receiveMessage(const std::string& text) try {
  const Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  const std::string kind = message.value("kind", "");
  if (kind == "fscommand") {
    if (onFSCommand) onFSCommand(message.value("command", ""), message.value("args", ""));
  } else if (kind == "ready") {
    const Json metadata = message.value("metadata", Json::object());
    ready({.width = metadata.value("width", 0),
           .height = metadata.value("height", 0),
           .frameRate = metadata.value("frameRate", 0.0),
           .backgroundColour = colourValue(metadata.value("backgroundColor", Json()))});
  } else if (kind == "prepared") {
    if (page_ != Page::kLoading) return;
    page_ = Page::kPrepared;
    if (openWhenPrepared_) openInPreparedPage();
  } else if (kind == "failed") {
    fail(message.value("message", "the player failed"));
  }
} catch (const Json::exception&) {
  // Only our page posts here, and it sends nothing malformed; a message that
  // is anyway is dropped rather than unwound through WebKit.
}

void WebPlayer::ready(MovieMetadata metadata) {
  if (state_ != State::kLoading) return;
  state_ = State::kReady;
  metadata_ = metadata;
  // The host may have started or stopped the movie while it was loading.
  setPlaying(playing_);
  if (onReady) onReady();
}

void WebPlayer::fail(std::string failure) {
  // A page that failed to prepare is loaded anew for the movie; the failure
  // is the movie's only if it recurs then.
  if (state_ == State::kEmpty) {
    page_ = Page::kSpent;
    return;
  }
  if (state_ == State::kFailed) return;
  state_ = State::kFailed;
  failure_ = std::move(failure);
  if (onFailure) onFailure(failure_);
}

}  // namespace plumet::platform::desktop
