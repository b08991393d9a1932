/*
 * Makes a test authority and a server certificate signed by it, by running openssl twice. The
 * authority comes first, because the second run signs with its certificate and key. A failed run
 * ends the work with an error that names the step.
 */
#include "tests/fakes/test_pki.h"

#include <fmt/format.h>

#include <vector>

#include "internal/process/runner.h"

namespace qb::fakes {

namespace {

[[nodiscard]] Status RunOpenssl(std::vector<std::string> args) {
  auto out = process::Run(Context::Background(), {"openssl", std::move(args)});
  if (!out) return Fail(out.error());
  // A command that ran but failed is an error too, and its output goes into the message.
  if (!out->Success()) return Fail(fmt::format("openssl exited with {}: {}", out->exit_code, out->combined));
  return Ok();
}

// P-256 keys, so that making them costs nothing measurable.
std::vector<std::string> NewCertificateArgs(const std::string& key, const std::string& cert,
                                            const std::string& subject) {
  // The key is left unencrypted, so it loads without a password. The empty config keeps the
  // machine's own openssl settings out.
  return {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-keyout", key, "-out", cert, "-days", "2", "-subj", subject, "-config", "/dev/null"};
}

}  // namespace

[[nodiscard]] Result<TestPki> MakeTestPki(const std::string& dir, const std::vector<std::string>& host_names) {
  TestPki pki{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  const std::string ca_key = dir + "/ca.key";

  auto ca_args = NewCertificateArgs(ca_key, pki.ca_file, "/CN=Test Authority");
  ca_args.insert(ca_args.end(), {"-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"});
  if (auto status = RunOpenssl(std::move(ca_args)); !status) return FailWrap(status.error(), "make test authority");

  auto server_args = NewCertificateArgs(pki.key_file, pki.cert_file, "/CN=127.0.0.1");
  std::string names = "subjectAltName=IP:127.0.0.1";
  for (const std::string& host : host_names) names += ",DNS:" + host;
  // The -CA and -CAkey pair makes the authority sign this certificate, which would otherwise be
  // self-signed.
  server_args.insert(server_args.end(), {"-addext", names, "-addext",
                                         "basicConstraints=CA:FALSE", "-CA", pki.ca_file, "-CAkey", ca_key});
  if (auto status = RunOpenssl(std::move(server_args)); !status) {
    return FailWrap(status.error(), "make test server certificate");
  }
  return pki;
}

}  // namespace qb::fakes
