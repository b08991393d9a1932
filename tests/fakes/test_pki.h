#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"

// A throw-away certificate authority and a server certificate for 127.0.0.1
// and any host names a test asks for ("media.example", "*.cdn.example"), made
// with the openssl command-line tool for one test run.
namespace qb::fakes {

struct TestPki {
  std::string ca_file;    // the authority's certificate (PEM), for ClientOptions::ca_file
  std::string cert_file;  // the server's certificate (PEM), signed by the authority
  std::string key_file;   // the server's private key (PEM)
};

// Writes the files into `dir`, which must exist.
[[nodiscard]] Result<TestPki> MakeTestPki(const std::string& dir, const std::vector<std::string>& host_names = {});

}  // namespace qb::fakes
