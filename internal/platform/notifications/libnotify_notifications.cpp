#include <libnotify/notify.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "internal/platform/dynlib/library.h"
#include "internal/platform/notifications/notification_text.h"
#include "internal/platform/notifications/notifications.h"

namespace qb::notifications {
namespace {

// The libnotify and GLib calls made here, loaded by the first post: libnotify
// brings GLib, GIO and D-Bus, which a run that never posts should not map.
struct NotifyApi {
  decltype(&notify_init) Init = nullptr;
  decltype(&notify_notification_new) NotificationNew = nullptr;
  decltype(&notify_notification_show) NotificationShow = nullptr;
  decltype(&g_object_unref) ObjectUnref = nullptr;
  decltype(&g_error_free) ErrorFree = nullptr;

  static Result<NotifyApi> Load() {
    auto library = dynlib::Library::Open({"libnotify.so.4"});
    if (!library) return Fail(library.error());
    NotifyApi api;
    Status bound = dynlib::Binder(*library)(api.Init, "notify_init")(api.NotificationNew, "notify_notification_new")(
                       api.NotificationShow, "notify_notification_show")(api.ObjectUnref, "g_object_unref")(
                       api.ErrorFree, "g_error_free")
                       .Done();
    if (!bound) return Fail(bound.error());
    return api;
  }
};

// Posts waiting for the service beyond this are refused at once, so that a
// silent service cannot pile them up.
constexpr std::size_t kMaxWaiting = 8;

struct Post {
  std::string title;
  std::string body;
  std::string icon;
  std::promise<Status> done;
};

// Where GDBus finds the session bus: the address in the environment, else
// the user's runtime folder.
bool sessionBusAvailable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && *runtime != '\0' &&
         std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

// libnotify keeps process-wide state and is used from one thread only: this
// queue's worker, started once for the process and never ended, so that a
// post the service never answers holds up neither shutdown nor a later
// poster.
struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Post>> waiting;  // guarded by mu

  static Queue& Shared(const std::string& appName) {
    static Queue* queue = [&] {
      auto* made = new Queue;
      std::thread([made, appName] { made->Work(appName); }).detach();
      return made;
    }();
    return *queue;
  }

  void Work(const std::string& appName) {
    const Result<NotifyApi> api = NotifyApi::Load();
    const bool ready = api && api->Init(appName.c_str());
    while (true) {
      std::shared_ptr<Post> post;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !waiting.empty(); });
        post = std::move(waiting.front());
        waiting.pop_front();
      }
      post->done.set_value(ready ? Show(*api, *post) : Fail("notification service unavailable"));
    }
  }

  static Status Show(const NotifyApi& api, const Post& post) {
    NotifyNotification* shown = api.NotificationNew(post.title.c_str(), post.body.c_str(),
                                                    post.icon.empty() ? nullptr : post.icon.c_str());
    GError* error = nullptr;
    const bool ok = api.NotificationShow(shown, &error);
    api.ObjectUnref(shown);
    if (ok) return Ok();
    std::string message = error != nullptr ? error->message : "notification refused";
    if (error != nullptr) api.ErrorFree(error);
    return Fail(std::move(message));
  }
};

class DesktopNotifications final : public Notifications {
 public:
  DesktopNotifications(std::string appName, std::chrono::milliseconds limit)
      : appName_(std::move(appName)), limit_(limit) {}

  Status Post(std::string_view title, std::string_view body, std::string_view icon) override {
    if (!sessionBusAvailable()) return Fail("no session bus");
    auto post = std::make_shared<struct Post>();
    post->title = PlainField(title, kMaxTitleBytes);
    post->body = MarkupBody(body, kMaxBodyBytes);
    post->icon = icon;
    std::future<Status> done = post->done.get_future();
    Queue& queue = Queue::Shared(appName_);
    {
      std::lock_guard lock(queue.mu);
      if (queue.waiting.size() >= kMaxWaiting) return Fail("notification service busy");
      queue.waiting.push_back(std::move(post));
    }
    queue.cv.notify_all();
    if (done.wait_for(limit_) != std::future_status::ready) return Fail("notification timed out");
    return done.get();
  }

 private:
  const std::string appName_;
  const std::chrono::milliseconds limit_;
};

}  // namespace

std::unique_ptr<Notifications> NewDesktopNotifications(std::string appName, std::chrono::milliseconds limit) {
  return std::make_unique<DesktopNotifications>(std::move(appName), limit);
}

}  // namespace qb::notifications
