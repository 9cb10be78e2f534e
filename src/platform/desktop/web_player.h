// One movie played by Ruffle inside a WebKitGTK view. The view loads a page
// of ours through a URI scheme of our own, which also serves the player's
// files, the movie (and the files beside it, nothing else) and the
// synchronous calls between the movie and the host. Everything here runs on
// the GTK thread; the waits run the GTK loop nested, each with a timeout.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/player_files.h"
#include "platform/geometry.h"
#include "platform/player.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitWebView WebKitWebView;

namespace plumet::platform::desktop {

// How the player is set up for a movie; Ruffle reads it when the movie loads.
struct MovieSettings {
  std::string quality = "High";  // the control's names: "Low", "Medium", "High", "Best", ...
  int scaleMode = player_scale::kShowAll;
  int32_t backgroundColour = -1;  // 0xRRGGBB; -1 the movie's own
  bool transparent = false;       // the page shows through where the movie draws nothing
};

// What the player read from the movie.
struct MovieMetadata {
  int width = 0;
  int height = 0;
  double frameRate = 0;
  int32_t backgroundColour = -1;  // 0xRRGGBB; -1 when the movie names none
};

class WebPlayer {
 public:
  enum class State { kEmpty, kLoading, kReady, kFailed };
  static constexpr std::chrono::milliseconds kCallTimeout{10000};

  // Without storage folders, WebKit's own, named after the program.
  explicit WebPlayer(std::shared_ptr<const PlayerFiles> files, const PlayerStorage& storage = {});
  ~WebPlayer();
  WebPlayer(const WebPlayer&) = delete;
  WebPlayer& operator=(const WebPlayer&) = delete;

  // The web view, for the owner to place in any container.
  GtkWidget* widget() const;

  // Loads the movie, playing or not as set last: into the prepared page when
  // it waits for its first movie, else into a page loaded anew; false (and
  // nothing loaded) when the path names no regular file.
  bool load(const std::filesystem::path& movie, const MovieSettings& settings);
  const std::filesystem::path& movie() const { return movie_; }
  State state() const { return state_; }
  // The view loads its page and Ruffle's core as soon as it is created, so
  // that the first movie starts without that wait; true once they are ready.
  bool prepared() const { return page_ == Page::kPrepared; }
  // Why the player failed; empty unless it did.
  const std::string& failure() const { return failure_; }
  const std::optional<MovieMetadata>& metadata() const { return metadata_; }
  // Runs the GTK loop until the movie is loaded or has failed, at most
  // `timeout`; the state reached (still kLoading after a timeout).
  State waitUntilReady(std::chrono::milliseconds timeout);

  void setPlaying(bool playing);
  bool playing() const { return playing_; }

  // Calls a function the movie registered: an external-interface request in,
  // its XML answer out; nullopt when the movie has no such function, did not
  // answer within `timeout`, or no movie is ready.
  std::optional<std::string> callFunction(std::string_view request, std::chrono::milliseconds timeout = kCallTimeout);
  // The answer to the movie's call being handled in onFlashCall.
  void setReturnValue(std::string_view xml);

  // The view as it is drawn now (ARGB, unpremultiplied); an empty bitmap
  // when the view cannot be drawn within `timeout`.
  Bitmap snapshot(std::chrono::milliseconds timeout = kCallTimeout);

  // Raised on the GTK thread.
  std::function<void(const std::string& command, const std::string& arguments)> onFSCommand;
  std::function<void(const std::string& request)> onFlashCall;
  std::function<void()> onReady;
  std::function<void(const std::string& failure)> onFailure;

 private:
  struct OpenCall;
  struct Reply;
  // The page in the view: loading, prepared and waiting for a movie, or
  // spent (it has been given a movie, or failed) and loaded anew for the next.
  enum class Page { kLoading, kPrepared, kSpent };

  static void handleSchemeRequest(WebKitURISchemeRequest* request, void* unused);
  void serve(WebKitURISchemeRequest* request);
  void serveFile(WebKitURISchemeRequest* request, std::string_view path);
  void serveFlashCall(WebKitURISchemeRequest* request, const std::string& body);
  void serveReply(WebKitURISchemeRequest* request, const std::string& body);
  void receiveMessage(const std::string& message);
  std::optional<std::string> callThroughOpenCall(std::string_view request, std::chrono::milliseconds timeout);
  std::optional<std::string> callThroughScript(std::string_view request, std::chrono::milliseconds timeout);
  void loadPage();
  void openInPreparedPage();
  void runInPage(const char* body);
  void ready(MovieMetadata metadata);
  void fail(std::string failure);

  std::shared_ptr<const PlayerFiles> files_;
  WebKitWebView* view_;
  std::filesystem::path movie_;
  MovieSettings settings_;
  // The player's default: a loaded movie starts playing.
  bool playing_ = true;
  State state_ = State::kEmpty;
  Page page_ = Page::kLoading;
  // A movie was named while the page was still preparing.
  bool openWhenPrepared_ = false;
  std::string failure_;
  std::optional<MovieMetadata> metadata_;
  // The movie's calls into the host being handled, innermost last.
  std::vector<OpenCall> openCalls_;
};

}  // namespace plumet::platform::desktop
