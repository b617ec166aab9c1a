/*
 * Builds two composite operations on the platform SendTo and Receive: gathering a burst of
 * datagrams, and sending one request to get its first reply.
 */
#include "RawUdpClient.h"

namespace simtest {

std::vector<Datagram> RawUdpClient::ReceiveAll(std::chrono::milliseconds quiet,
                                               std::chrono::milliseconds limit) {
  std::vector<Datagram> all;
  // The deadline bounds the loop, but a Receive already waiting can run up to `quiet` past it. The
  // loop ends early once a whole quiet wait brings nothing.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    auto d = Receive(quiet);
    if (!d) break;
    all.push_back(std::move(*d));
  }
  return all;
}

Bytes RawUdpClient::Exchange(const std::string& ip, const Bytes& request,
                             std::chrono::milliseconds timeout) {
  if (!SendTo(ip, request)) return {};
  auto d = Receive(timeout);
  return d ? d->bytes : Bytes{};
}

} // namespace simtest
