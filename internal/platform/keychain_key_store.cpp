/*
 * Keeps 32-byte keys in the macOS keychain, one generic password item for each pair of service and
 * key name. A request looks the item up first and, only when there is none, makes a random key and
 * adds it. Both steps run under one mutex, so two threads sharing a store cannot both find nothing
 * and both add. Core Foundation objects made on the way belong to scoped holders, which release
 * them on the error paths too.
 */
#include "internal/platform/keychain_key_store.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <mutex>

#include <fmt/format.h>

#include "internal/platform/random_key.h"

namespace qb::platform {
namespace {

// Releases a Core Foundation object at the end of its scope.
template <typename T>
class CFHolder {
 public:
  explicit CFHolder(T ref = nullptr) : ref_(ref) {}
  ~CFHolder() {
    if (ref_ != nullptr) CFRelease(ref_);
  }
  // A copy would release the same reference twice; functions can still return a freshly built
  // holder, as that needs no copy.
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
  T get() const { return ref_; }
  // For calls that hand back an owned reference through a pointer. The holder must still be empty,
  // as an object already in it would be overwritten without a release.
  T* out() { return &ref_; }

 private:
  T ref_;
};

CFHolder<CFStringRef> MakeString(const std::string& text) {
  return CFHolder<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                                       static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

Error KeychainError(std::string_view step, OSStatus status) {
  CFHolder<CFStringRef> text(SecCopyErrorMessageString(status, nullptr));
  // The bare status number remains the reason when the system has no text for it or the text does
  // not fit the buffer.
  std::string reason = fmt::format("OSStatus {}", static_cast<int>(status));
  if (text.get() != nullptr) {
    char buffer[256];
    if (CFStringGetCString(text.get(), buffer, sizeof buffer, kCFStringEncodingUTF8)) reason = buffer;
  }
  return Error(fmt::format("{}: {}", step, reason));
}

class KeychainKeyStore final : public KeyStore {
 public:
  explicit KeychainKeyStore(std::string service) : service_(std::move(service)) {}

  Result<std::string> Key(std::string_view name) override {
    std::lock_guard lock(mu_);
    auto found = Find(std::string(name));
    // An error goes back as it is, so a keychain that cannot be read never leads to a new key.
    if (!found || !found->empty()) return found;
    auto key = NewRandomKey();
    if (!key) return key;
    // The key is handed out only once it is stored; otherwise secrets sealed with it could not be
    // opened by the next process.
    if (auto added = Add(std::string(name), *key); !added) return Fail(added.error());
    return key;
  }

 private:
  // The stored key; empty when there is none.
  Result<std::string> Find(const std::string& name) {
    auto service = MakeString(service_);
    auto account = MakeString(name);
    const void* keys[] = {kSecClass, kSecAttrService, kSecAttrAccount, kSecReturnData, kSecMatchLimit};
    const void* values[] = {kSecClassGenericPassword, service.get(), account.get(), kCFBooleanTrue,
                            kSecMatchLimitOne};
    CFHolder<CFDictionaryRef> query(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 5,
                                                       &kCFTypeDictionaryKeyCallBacks,
                                                       &kCFTypeDictionaryValueCallBacks));
    CFHolder<CFTypeRef> result;
    OSStatus status = SecItemCopyMatching(query.get(), result.out());
    if (status == errSecItemNotFound) return std::string();
    if (status != errSecSuccess) return Fail(KeychainError("read key from keychain", status));
    // The cast holds because the query asks for the data alone and for a single match.
    auto data = static_cast<CFDataRef>(result.get());
    std::string key(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<std::size_t>(CFDataGetLength(data)));
    if (key.size() != kSecretKeyBytes) return Fail("keychain key is damaged: it does not hold a key of 32 bytes");
    return key;
  }

  Status Add(const std::string& name, const std::string& key) {
    auto service = MakeString(service_);
    auto account = MakeString(name);
    CFHolder<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(key.data()), static_cast<CFIndex>(key.size())));
    const void* keys[] = {kSecClass, kSecAttrService, kSecAttrAccount, kSecValueData, kSecAttrAccessible};
    const void* values[] = {kSecClassGenericPassword, service.get(), account.get(), data.get(),
                            kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly};
    CFHolder<CFDictionaryRef> item(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 5,
                                                      &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // Adding never overwrites: if another process has stored the same service and account since
    // the lookup, this fails as a duplicate.
    OSStatus status = SecItemAdd(item.get(), nullptr);
    if (status != errSecSuccess) return Fail(KeychainError("store key in keychain", status));
    return Ok();
  }

  std::string service_;
  std::mutex mu_;
};

}  // namespace

std::shared_ptr<KeyStore> NewKeychainKeyStore(std::string service) {
  return std::make_shared<KeychainKeyStore>(std::move(service));
}

}  // namespace qb::platform
