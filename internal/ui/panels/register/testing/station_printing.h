#pragma once

// What the register's printing tests stand on: the window's receipt spooler
// over the test's migrated database, and the stations of the store
// configuration the fake backend serves.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"

namespace qb::register_panel::testing {

// The spooler with its stores; its workers run only once started.
struct TestSpooler {
  TestSpooler(store::Store& db, clock::Clock& clock, events::Bus& bus, std::shared_ptr<print::PrinterDriver> driver,
              std::shared_ptr<const print::Renderer> renderer)
      : jobs(db, clock),
        printers(db, clock),
        spooler(jobs, printers, std::move(driver), std::move(renderer), bus, logging::Discard(), print::SpoolerConfig{},
                print::DefaultReceiptConfig(), clock) {}

  print::ReceiptJobRepo jobs;
  print::PrinterRepo printers;
  print::ReceiptSpooler spooler;
};

// Where station tickets for another till are relayed.
inline constexpr const char* kRelayPath = "/v1/api/brenk/print-jobs/relay/";

// A station of the store configuration: on this till's own printer, or on
// the back till's; this till is "till-me".
inline std::string Station(std::string_view id, bool here) {
  if (here) {
    return fmt::format(R"({{"id":"{}","name":"{}","printers":[{{"printer_id":"srv-here","role":"ticket"}}]}})", id,
                       id);
  }
  return fmt::format(R"({{"id":"{}","name":"{}","host_device_id":"till-back","host_device_name":"Back till",)"
                     R"("printers":[{{"printer_id":"p-back","role":"ticket"}}]}})",
                     id, id);
}

// Where the store configuration is served.
inline constexpr const char* kStoreConfigPath = "/v1/api/brenk/config/";

// The store configuration for this till, distributed station printing with
// the grill and the bar each here or on the back till.
inline std::string StationConfig(bool grillHere, bool barHere) {
  return R"({"store_id":42,"device":{"id":"till-me","name":"Front"},)"
         R"("station_printing":{"mode":"distributed"},"stations":[)" +
         Station("grill", grillHere) + "," + Station("bar", barHere) + "]}";
}

}  // namespace qb::register_panel::testing
