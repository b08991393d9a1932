#include "internal/httpx/client.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "internal/base/text.h"
#include "internal/urlx/parts.h"

namespace qb::httpx {

const Error ErrBodyTooLarge = Error::Sentinel("response body too large");

namespace {

// libcurl's process-wide setup, done once before the first handle.
void GlobalInit() {
  // The value only makes the call happen once; a transfer after a failed
  // setup reports its own failure.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

struct Transfer {
  const Request* request = nullptr;
  CURL* easy = nullptr;
  Response response;
  std::uint64_t received = 0;
  std::optional<Error> abort_error;  // why a callback stopped the transfer
  bool aborted_by_caller = false;    // abort_error came from Request::on_body
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Every response (interim, redirect, final) starts with its status line; only
  // the last one's headers are kept.
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();
    return line.size();
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer->response.headers.emplace_back(std::string(TrimSpace(line.substr(0, colon))),
                                            std::string(TrimSpace(line.substr(colon + 1))));
  }
  return line.size();
}

bool Streams(const Transfer& transfer) {
  if (!transfer.request->streams) return true;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  return transfer.request->streams(static_cast<int>(status));
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const Request& request = *transfer->request;
  std::string_view chunk(data, size * count);
  if (transfer->received + chunk.size() > request.max_body_bytes) {
    transfer->abort_error = ErrBodyTooLarge.Retexted(fmt::format("response body exceeds {} bytes", request.max_body_bytes));
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->received += chunk.size();
  if (request.on_body && Streams(*transfer)) {
    if (auto status = request.on_body(chunk); !status) {
      transfer->abort_error = status.error();
      transfer->aborted_by_caller = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    transfer->response.body.append(chunk);
  }
  if (request.on_progress) {
    curl_off_t total = -1;
    curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    request.on_progress(transfer->received, total > 0 ? static_cast<std::uint64_t>(total) : 0);
  }
  return chunk.size();
}

// Adds the extra certificate authorities to the verification store that
// libcurl has already filled from the system bundle.
CURLcode AddCertificateAuthorities(CURL*, void* ssl_ctx, void* user) {
  const auto* ca_file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  return X509_STORE_load_file(store, ca_file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The multi handle a transfer runs on, shared with the context's done
// callback, which may still be running on another thread after the transfer
// unregistered it; the callback wakes the handle only while it exists.
struct Waker {
  std::mutex mu;
  CURLM* multi = nullptr;

  void Wake() {
    std::lock_guard lock(mu);
    if (multi) curl_multi_wakeup(multi);
  }
};

// The connection cache, DNS answers and TLS sessions that every transfer of
// one client shares, so that a request reuses the connection an earlier one
// left open. libcurl asks for the locks around each use.
class SharedCache {
 public:
  SharedCache() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~SharedCache() { curl_share_cleanup(share_); }
  SharedCache(const SharedCache&) = delete;
  SharedCache& operator=(const SharedCache&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<SharedCache*>(user)->MutexFor(data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<SharedCache*>(user)->MutexFor(data).unlock(); }
  std::mutex& MutexFor(curl_lock_data data) {
    return mutexes_[static_cast<std::size_t>(data) % mutexes_.size()];
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

class CurlClient : public Client {
 public:
  explicit CurlClient(ClientOptions options) : options_(std::move(options)) {
    GlobalInit();
    curl_slist* list = nullptr;
    for (const std::string& entry : options_.connect_to) list = curl_slist_append(list, entry.c_str());
    connectTo_.reset(list);
  }

  Result<Response> Do(const Context& ctx, const Request& request) override {
    auto failed = [&](const Error& cause) {
      return FailWrap(cause, fmt::format("{} {}", request.method, urlx::WithoutQuery(request.url)));
    };
    if (auto err = ctx.Err()) return failed(*err);

    EasyHandle easy(curl_easy_init());
    if (!easy) return failed(Error("cannot create a transfer"));
    Transfer transfer;
    transfer.request = &request;
    transfer.easy = easy.get();
    char error_text[CURL_ERROR_SIZE] = {};
    HeaderList headers = BuildHeaders(request);
    Configure(easy.get(), request, headers.get(), &transfer, error_text);

    CURLcode result = CURLE_OK;
    if (auto status = Run(ctx, easy.get(), result); !status) return failed(status.error());
    if (result != CURLE_OK) {
      if (transfer.abort_error) {
        // The caller's own on_body error goes back as it was.
        return transfer.aborted_by_caller ? Fail(*transfer.abort_error) : failed(*transfer.abort_error);
      }
      std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
      if (result == CURLE_OPERATION_TIMEDOUT) {
        return failed(ErrDeadlineExceeded.Retexted(fmt::format("request timed out ({})", reason)));
      }
      return failed(Error(reason));
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    return std::move(transfer.response);
  }

 private:
  HeaderList BuildHeaders(const Request& request) const {
    curl_slist* list = nullptr;
    bool has_expect = false;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
      has_expect = has_expect || AsciiEqualFold(name, "Expect");
      has_content_type = has_content_type || AsciiEqualFold(name, "Content-Type");
      // "Name;" is libcurl's form for a header sent with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    // The 100-continue handshake only adds a round trip for our small bodies.
    if (!has_expect) list = curl_slist_append(list, "Expect:");
    // A body is sent without a type unless the caller names one (libcurl
    // would call it a form).
    if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
    return HeaderList(list);
  }

  void Configure(CURL* easy, const Request& request, curl_slist* headers, Transfer* transfer, char* error_text) const {
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    if (cache_.get() != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, cache_.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, urlx::Scheme(request.url) == "https" ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (request.timeout.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    }
    if (request.stall_timeout.count() > 0) {
      // libcurl's low-speed check: under one byte a second for that long.
      const auto seconds = std::max<long>(1, static_cast<long>((request.stall_timeout.count() + 999) / 1000));
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    if (connectTo_) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo_.get());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.ca_file) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddCertificateAuthorities);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &*options_.ca_file);
    }

    if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
  }

  // Drives the transfer to its end on a private multi handle, so that the
  // context ending wakes the wait at once instead of at libcurl's next tick.
  // `result` receives the transfer's own outcome; an error here is the
  // context's or the multi interface's.
  static Status Run(const Context& ctx, CURL* easy, CURLcode& result) {
    auto waker = std::make_shared<Waker>();
    waker->multi = curl_multi_init();
    if (!waker->multi) return Fail("cannot create a transfer");
    curl_multi_add_handle(waker->multi, easy);
    Status status = Ok();
    {
      auto registration = ctx.OnDone([waker] { waker->Wake(); });
      int running = 1;
      for (;;) {
        if (auto err = ctx.Err()) {
          status = Fail(*err);
          break;
        }
        if (CURLMcode code = curl_multi_perform(waker->multi, &running); code != CURLM_OK) {
          status = Fail(curl_multi_strerror(code));
          break;
        }
        if (running == 0) break;
        if (CURLMcode code = curl_multi_poll(waker->multi, nullptr, 0, 1000, nullptr); code != CURLM_OK) {
          status = Fail(curl_multi_strerror(code));
          break;
        }
      }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(waker->multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    }
    curl_multi_remove_handle(waker->multi, easy);
    std::lock_guard lock(waker->mu);
    curl_multi_cleanup(std::exchange(waker->multi, nullptr));
    return status;
  }

  ClientOptions options_;
  HeaderList connectTo_;  // libcurl takes connect-to entries as a string list too
  SharedCache cache_;
};

}  // namespace

std::optional<std::string> Response::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (AsciiEqualFold(key, name)) return value;
  }
  return std::nullopt;
}

std::shared_ptr<Client> NewClient(ClientOptions options) { return std::make_shared<CurlClient>(std::move(options)); }

}  // namespace qb::httpx
