#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::connect {
class APIError;
}

// How the backend says no to a void for good, and what staff are told.
namespace qb::checkout {

struct VoidConflictCode {
  std::string_view Code;
  std::string_view Message;  // handed to the requesting screen
};

// The codes that make a 409 answer to a void request final.
std::span<const VoidConflictCode> finalVoidConflictCodes();

// The errors screens recognise: another void of the sale is open; or the
// void went out but no answer came back (a time-out, a lost connection, a
// server error), so it may or may not have been taken. An unconfirmed void
// stays pending and is sent again under its client request id until the
// backend settles it.
extern const Error ErrVoidInProgress;
extern const Error ErrVoidUnconfirmed;

// A refusal meant to be shown as it stands, a sentence of its own; its
// message is the text.
Error voidRefusal(std::string_view text);
bool IsVoidRefusal(const Error& error);

// The backend's answer when it is final: status 400, or 409 with one of
// finalVoidConflictCodes. Null for anything to try again later.
const connect::APIError* finalAPIError(const Error& error);

// What the requesting screen is told of a final answer: the table's text for
// its code, else the backend's own message.
Error refusalError(const connect::APIError& final);

// The text a queued void keeps when the backend refuses it for good.
std::string plainRefusal(const connect::APIError& final);

// The backend's "not found" (404 or 410) when the error carries it; null
// otherwise.
const connect::APIError* strandedVoidError(const Error& error);

}  // namespace qb::checkout
