#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/httpserver/exchange.h"
#include "internal/modules/print/jobs/receipt_job.h"

// The local API's answers and their JSON forms.
namespace qb::localapi {

struct HealthResponse {
  std::string Version;
  bool Connected = false;
  int PrinterCount = 0;
  // "ok" or "damaged"; left out when the till does not say.
  std::string Database;
  std::string Error;  // what staff are told of the damage; left out when empty
};

struct PrinterResponse {
  std::string ID, Name, Address, Status, Driver;
};

struct StationResponse {
  std::string ID, Name;
};

struct PrintReceiptResponse {
  std::string JobID;
  std::string Status;
};

// A job's state, as the job route answers it and each event carries it.
struct JobStatusResponse {
  std::string ID;
  std::string Status;
  std::string Error;  // left out when empty
  int Attempts = 0;
};

JobStatusResponse JobStatusOf(const print::ReceiptJob& job);
// The job repository's failure for a job that does not exist.
bool JobNotFound(const Error& error);

std::string Encode(const HealthResponse& health);
std::string Encode(std::span<const PrinterResponse> printers);
std::string Encode(std::span<const StationResponse> stations);
std::string Encode(const PrintReceiptResponse& receipt);
std::string Encode(const JobStatusResponse& job);

// Answers with the encoded value and a newline, as "application/json".
void writeJSON(httpserver::ResponseWriter& writer, int status, std::string_view encoded);
// Answers {"error": text}.
void writeError(httpserver::ResponseWriter& writer, int status, std::string_view text);
// Answers the text and a newline as plain text, as the event route fails.
void writePlainError(httpserver::ResponseWriter& writer, int status, std::string_view text);

}  // namespace qb::localapi
