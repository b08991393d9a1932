/*
 * Fetches the update manifest, decodes it from JSON and checks the rules its entries must meet.
 * FetchManifest runs the steps in order: URL rule, request, status, DecodeManifest, Validate.
 * Decoding is lenient about absent and null members but strict about wrong types, and leaves the
 * judgement of empty or malformed values to Validate. A caller that uses DecodeManifest directly
 * must therefore call Validate itself. The digest and file-name rules are also separate functions,
 * and the download code applies the digest rule to its own argument.
 */
#include "internal/modules/updater/manifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "internal/modules/updater/url_rule.h"
#include "internal/utf8/quote.h"

namespace qb::updater {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kFetchTimeout = 15s;
// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;

// The member as text; a missing or null member reads as empty.
[[nodiscard]] Result<std::string> StringMember(const json& object, const char* name) {
  // Absent and null are treated alike; a number or other type is an error and is not converted to
  // text.
  auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::string();
  if (!found->is_string()) return Fail(fmt::format("member \"{}\" is not a string", name));
  return found->get<std::string>();
}

[[nodiscard]] Status RequireObject(const json& value, std::string_view what) {
  // Null passes as well, so callers test for it themselves and return an empty result.
  if (value.is_object() || value.is_null()) return Ok();
  return Fail(fmt::format("{} is not an object", what));
}

[[nodiscard]] Result<PlatformEntry> DecodeEntry(const std::string& key, const json& value) {
  if (auto s = RequireObject(value, "platform " + utf8::Quote(key)); !s) return Fail(s.error());
  PlatformEntry entry;
  // A null platform yields an entry with empty fields. Decoding accepts it, but Validate refuses
  // it, since an empty SHA256 is not 64 characters long.
  if (value.is_null()) return entry;
  // Pairs each JSON name with the field it fills, so a new text member needs only one more pair
  // here.
  std::pair<const char*, std::string*> members[] = {
      {"url", &entry.URL}, {"fileName", &entry.FileName}, {"fileSizeHuman", &entry.FileSizeHuman}, {"sha256", &entry.SHA256}};
  for (auto& [name, field] : members) {
    auto text = StringMember(value, name);
    if (!text) return Fail(text.error());
    *field = std::move(*text);
  }
  return entry;
}

[[nodiscard]] Result<Manifest> DecodeDocument(const json& doc) {
  if (auto s = RequireObject(doc, "manifest"); !s) return Fail(s.error());
  Manifest manifest;
  if (doc.is_null()) return manifest;
  std::pair<const char*, std::string*> members[] = {
      {"version", &manifest.Version}, {"releaseDate", &manifest.ReleaseDate}, {"releaseNotes", &manifest.ReleaseNotes}};
  for (auto& [name, field] : members) {
    auto text = StringMember(doc, name);
    if (!text) return Fail(text.error());
    *field = std::move(*text);
  }
  auto platforms = doc.find("platforms");
  // A manifest without platforms is valid: the map stays empty and Validate has nothing to refuse.
  if (platforms == doc.end() || platforms->is_null()) return manifest;
  if (auto s = RequireObject(*platforms, "member \"platforms\""); !s) return Fail(s.error());
  for (const auto& [key, value] : platforms->items()) {
    auto entry = DecodeEntry(key, value);
    // One badly typed entry fails the whole manifest, even if it belongs to another platform.
    if (!entry) return Fail(entry.error());
    manifest.Platforms[key] = std::move(*entry);
  }
  return manifest;
}

// Cleaned lexically, without a trailing separator (the root stays "/").
std::string CleanPath(std::string_view path) {
  // "/opt/x/../updates/" becomes "/opt/updates/" here and "/opt/updates" after the loop. Only the
  // text is worked on, so symbolic links are not resolved.
  std::string clean = std::filesystem::path(path).lexically_normal().string();
  while (clean.size() > 1 && clean.ends_with('/')) clean.pop_back();
  return clean.empty() ? "." : clean;
}

}  // namespace

Status Manifest::Validate() const {
  // The map is ordered by key, so with several bad entries the one with the smallest key is
  // reported. Version is not checked here.
  for (const auto& [key, entry] : Platforms) {
    if (auto s = validateHTTPSURL(entry.URL); !s) return FailWrap(s.error(), "platform " + utf8::Quote(key) + " URL");
    if (auto s = validateSHA256(entry.SHA256); !s) return FailWrap(s.error(), "platform " + utf8::Quote(key));
    if (auto s = validateArtifactFileName(entry.FileName); !s) {
      return FailWrap(s.error(), "platform " + utf8::Quote(key));
    }
  }
  return Ok();
}

[[nodiscard]] Status validateSHA256(std::string_view digest) {
  // Upper-case digits are refused because the digest is later compared as text with the lower-case
  // output of Sha256; "AB" and "ab" would never match.
  bool ok = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
              return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            });
  if (!ok) return Fail(std::string("update SHA-256 must contain exactly 64 lowercase hexadecimal characters"));
  return Ok();
}

[[nodiscard]] Status validateArtifactFileName(std::string_view name) {
  if (name.empty()) return Fail(std::string("empty artifact file name"));
  // The backslash is refused on every platform, also where it is an ordinary character in file
  // names.
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return Fail(fmt::format("artifact file name {} contains a path separator", utf8::Quote(name)));
  }
  // Refused anywhere in the name, so "a..b" fails too, not only a name that is ".." itself.
  if (name.find("..") != std::string_view::npos) {
    return Fail(fmt::format("artifact file name {} contains {}", utf8::Quote(name), utf8::Quote("..")));
  }
  // This also catches the single ".", which passes the checks above.
  if (name.starts_with('.')) return Fail(fmt::format("artifact file name {} starts with a dot", utf8::Quote(name)));
  if (std::filesystem::path(name).filename() != std::filesystem::path(name)) {
    return Fail(fmt::format("artifact file name {} is not a bare file name", utf8::Quote(name)));
  }
  return Ok();
}

bool isWithinDir(std::string_view folder, std::string_view path) {
  // The added "/" makes the match end at a folder boundary: "/opt/up" does not contain
  // "/opt/update/a", and a folder does not lie inside itself.
  return CleanPath(path).starts_with(CleanPath(folder) + "/");
}

[[nodiscard]] Result<Manifest> DecodeManifest(std::string_view body) {
  // The JSON library throws on malformed text, an empty body included. The catch below turns that
  // into a failed Result, so callers need not handle its exceptions.
  try {
    // Reading from a stream takes the first value and leaves what follows.
    std::istringstream input{std::string(body)};
    json doc;
    input >> doc;
    auto manifest = DecodeDocument(doc);
    if (!manifest) return FailWrap(manifest.error(), "decode manifest");
    return manifest;
  } catch (const json::exception& e) {
    return Fail(fmt::format("decode manifest: {}", e.what()));
  }
}

[[nodiscard]] Result<Manifest> FetchManifest(const Context& ctx, httpx::Client& client, std::string_view url,
                               std::string_view own_version) {
  if (auto s = validateHTTPSURL(url); !s) return FailWrap(s.error(), "manifest URL");
  // The same 15 seconds bound both the context and the request; a deadline already set on the
  // caller's context may end the fetch sooner.
  auto [fetch_ctx, cancel] = WithTimeout(ctx, kFetchTimeout);
  httpx::Request request;
  request.url = std::string(url);
  request.headers = {{"User-Agent", fmt::format("QuarnBrenk/{}", own_version)}};
  request.timeout = kFetchTimeout;
  request.max_body_bytes = kMaxManifestBytes;
  auto response = client.Do(fetch_ctx, request);
  cancel();
  if (!response) return FailWrap(response.error(), "fetch manifest");
  if (response->status != 200) return Fail(fmt::format("manifest returned HTTP {}", response->status));
  auto manifest = DecodeManifest(response->body);
  // Passed on without a prefix, because DecodeManifest has already put "decode manifest" in front.
  if (!manifest) return Fail(manifest.error());
  // Validated before it is returned, so a caller never gets a manifest in which some entry breaks
  // the rules.
  if (auto s = manifest->Validate(); !s) return FailWrap(s.error(), "invalid manifest");
  return manifest;
}

}  // namespace qb::updater
