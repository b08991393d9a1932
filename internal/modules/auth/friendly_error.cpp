/*
 * Turns a failed sign-in step into one sentence for staff, trying the most specific source first.
 * An API error is looked up by its code, then by its HTTP status; other errors, and API errors
 * that neither lookup covers, get the sentence for the stage. An unknown stage ends in a general
 * sentence.
 */
#include "internal/modules/auth/friendly_error.h"

#include <array>
#include <utility>

#include "internal/base/text.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::auth {
namespace {

constexpr std::string_view kTooManyAttempts = "Too many attempts. Wait a minute, then try again.";

// Keys are lower case because the reply's code is lower-cased before the lookup; a key with a
// capital would not match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kByCode{{
    {"invalid_code", "That code is incorrect or has expired. Request a new code and try again."},
    {"sms_send_failed", "We couldn't send the code. Please try again in a moment."},
    {"email_send_failed", "We couldn't send the code. Please try again in a moment."},
    {"rate_limit_exceeded", kTooManyAttempts},
    {"max_attempts_exceeded", "Too many incorrect attempts. Request a new code to continue."},
    {"sms_country_unsupported", "We can't send SMS codes to this country yet. Use email instead."},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kByStage{{
    {"request", "Couldn't send the code. Check this device's internet connection and try again."},
    {"verify", "Couldn't verify the code. Check this device's internet connection and try again."},
    {"session", "Couldn't finish signing you in. Check this device's internet connection and try again."},
    {"store_load", "Couldn't load your stores. Check this device's internet connection and try again."},
}};

// An empty result means the status has no sentence of its own, so a 404 goes on to the stage
// table.
std::string_view ByStatus(int status, std::string_view stage) {
  if (status == 400) {
    return stage == "verify" ? "That code couldn't be verified. Request a new code and try again."
                             : "We couldn't send a code with those details. Check them and try again.";
  }
  if (status == 401 || status == 403) return "Your sign-in could not be completed. Request a new code and try again.";
  if (status == 429) return kTooManyAttempts;
  if (status >= 500) return "Quarn is temporarily unavailable. Please try again in a moment.";
  return {};
}

}  // namespace

std::string FriendlyMagicCodeError(const Status& result, std::string_view stage) {
  if (result) return "";
  if (const connect::APIError* reply = connect::AsAPIError(result.error())) {
    // A code such as "RATE_LIMIT_EXCEEDED" matches its lower-case key and wins over whatever
    // status came with it.
    const std::string code = AsciiLower(reply->Code());
    for (const auto& [known, text] : kByCode) {
      if (code == known) return std::string(text);
    }
    if (auto text = ByStatus(reply->StatusCode, stage); !text.empty()) return std::string(text);
  }
  for (const auto& [known, text] : kByStage) {
    if (stage == known) return std::string(text);
  }
  return "Something went wrong. Please try again.";
}

}  // namespace qb::auth
